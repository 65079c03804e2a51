#!/usr/bin/env python3
"""Writes a long scenario of one arena with 200 players: players fire, come
and go under new idents, operators look at the exemption list and the status,
and time passes with the idle checking on. Played through the trace module it
makes a trace of any size (the replay's memory figure in docs/performance.md).

usage: long_session.py ROUNDS > session.scn"""
import random
import sys

rounds = int(sys.argv[1])
rng = random.Random(7)
names = ["Pilot%03d" % i for i in range(400)]
out = sys.stdout
out.write("file Idlewarden.ini <<END\n[Settings]\nEnabled=1\nAfkTime=2\n[Exemptions]\nName1=Pilot007\nEND\n")
out.write("connect 6.6\n")
present = {}  # name -> ident
next_ident = 1
for name in names[:200]:
    out.write("arrive %d %s access %d\n" % (next_ident, name, rng.choice([0, 0, 0, 2, 4])))
    present[name] = next_ident
    next_ident += 1
for r in range(rounds):
    for name in rng.sample(sorted(present), 40):
        out.write("fire %s\n" % name)
    gone = rng.choice(sorted(present))
    out.write("leave %s\n" % gone)
    del present[gone]
    back = rng.choice([n for n in names if n not in present])
    next_ident = next_ident % 60000 + 1
    while next_ident in present.values() or next_ident == 1000:
        next_ident += 1
    out.write("arrive %d %s\n" % (next_ident, back))
    present[back] = next_ident
    if r % 10 == 0:
        out.write("!afkstatus\n!listexempt\n")
    if r % 25 == 0:
        out.write("!addexempt %s\n!delexempt %s\n" % (back, back))
    out.write("wait %ds\n" % rng.choice([5, 20, 45]))
    out.write("ignore\n")
