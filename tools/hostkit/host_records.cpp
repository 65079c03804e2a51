/*
 * Builds and reads host records at the byte offsets of wire.h, copying values in and out with
 * memcpy instead of using the module's struct fields, and pre-fills host bytes with HostByte.
 * Roster owns each record together with its list node as one heap block held in `players`, while
 * `list` is the linked HostPlayerList given to the module. A record can be live yet off that list.
 * All lookups are linear scans.
 */
#include "host_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostkit {

// The kit writes and reads the records at the host's offsets (wire.h); the
// module's declarations give only their storage.
static_assert(sizeof(PlayerRecord) >= wire::PlayerBytes);
static_assert(sizeof(CommandRecord) >= wire::CommandParams + wire::Word);

namespace {
// memcpy lets a value sit at any offset, whatever its alignment.
template <typename T>
void put(void* record, size_t offset, T value) {
    std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}
template <typename T>
T get(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}
}  // namespace

bool fillRecord(PlayerRecord& record, uint16_t ident, int32_t access, std::string_view name, uint8_t ship) {
    // This is checked before anything is written. The name needs room for its NUL, so it holds at
    // most PlayerNameBytes - 1 bytes.
    if (name.size() >= wire::PlayerNameBytes || name.find('\0') != std::string_view::npos) return false;
    std::memset(&record, HostByte, sizeof record);
    put(&record, wire::PlayerIdent, ident);
    put(&record, wire::PlayerAccess, access);
    auto* text = reinterpret_cast<unsigned char*>(&record) + wire::PlayerName;
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    put(&record, wire::PlayerShip, ship);
    return true;
}

uint16_t identOf(const PlayerRecord& record) { return get<uint16_t>(&record, wire::PlayerIdent); }
int32_t accessOf(const PlayerRecord& record) { return get<int32_t>(&record, wire::PlayerAccess); }
uint8_t shipOf(const PlayerRecord& record) { return get<uint8_t>(&record, wire::PlayerShip); }
void setAccess(PlayerRecord& record, int32_t access) { put(&record, wire::PlayerAccess, access); }
void setShip(PlayerRecord& record, uint8_t ship) { put(&record, wire::PlayerShip, ship); }

CommandRecord commandRecord(const char* name, const char* params) {
    CommandRecord record;
    // Bytes past the host bytes start as zero. Only the two pointers are stored, not the texts
    // they point at.
    std::memset(&record, 0, sizeof record);
    std::memset(&record, HostByte, wire::CommandHostBytes);
    put(&record, wire::CommandName, name);
    put(&record, wire::CommandParams, params);
    return record;
}

Roster::~Roster() { clear(); }

PlayerRecord* Roster::make(uint16_t ident, int32_t access, std::string_view name, uint8_t ship) {
    // Players are held by pointer, so a record keeps its address when `players` grows.
    auto* p = new Player;
    if (!fillRecord(p->record, ident, access, name, ship)) {
        std::fprintf(stderr, "hostkit: the name \"%.*s\" does not fit a player record\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    p->node = HostPlayerNode{&p->record, nullptr};
    players.push_back(p);
    return &p->record;
}

PlayerRecord* Roster::join(uint16_t ident, int32_t access, std::string_view name, uint8_t ship) {
    PlayerRecord* player = make(ident, access, name, ship);
    append(player);
    return player;
}

void Roster::append(PlayerRecord* player) {
    Player* p = entryOf(player);
    // Records of another roster and records already listed are ignored, so the list gets no
    // duplicate and no cycle.
    if (p == nullptr || onRoster(player)) return;
    HostPlayerNode** tail = &list.first;
    while (*tail != nullptr) tail = &(*tail)->next;
    p->node.next = nullptr;
    *tail = &p->node;
}

void Roster::leave(const PlayerRecord* player) {
    // Walking the link pointers unlinks the head and a middle node the same way; only the first
    // match is removed.
    for (HostPlayerNode** link = &list.first; *link != nullptr; link = &(*link)->next) {
        if ((*link)->item == player) {
            *link = (*link)->next;
            return;
        }
    }
}

void Roster::release(PlayerRecord* player) {
    // The record is unlinked before the delete, so the list never points at freed memory.
    leave(player);
    for (size_t i = 0; i < players.size(); ++i) {
        if (&players[i]->record == player) {
            delete players[i];
            players.erase(players.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void Roster::clear() {
    // The list is emptied first, so its head does not outlive the blocks deleted below.
    list.first = nullptr;
    for (Player* p : players) delete p;
    players.clear();
}

bool Roster::onRoster(const PlayerRecord* player) const {
    for (const HostPlayerNode* n = list.first; n != nullptr; n = n->next) {
        if (n->item == player) return true;
    }
    return false;
}

bool Roster::isLive(const PlayerRecord* player) const { return entryOf(player) != nullptr; }

// Searches live records whether on or off the list, oldest first. An ident above 65535 never
// matches the 16-bit field.
PlayerRecord* Roster::find(uintptr_t ident) const {
    for (Player* p : players) {
        if (identOf(p->record) == ident) return &p->record;
    }
    return nullptr;
}

PlayerRecord* Roster::at(size_t index) const { return index < players.size() ? &players[index]->record : nullptr; }

Roster::Player* Roster::entryOf(const PlayerRecord* player) const {
    for (Player* p : players) {
        if (&p->record == player) return p;
    }
    return nullptr;
}

}  // namespace hostkit
