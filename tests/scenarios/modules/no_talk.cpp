// Exports notTalk, a C-linkage function with an empty body, and nothing else.
extern "C" void notTalk() {}
