#pragma once
// What the in-process benchmarks share: deterministic values, so every contender of a run gets
// the same data, and the process's own memory figures.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

struct Gen {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // About `chars` characters, Japanese (3 bytes in UTF-8) mixed with ASCII.
    void Text(std::string& out, int chars) {
        static const char* jp[] = {"デ", "ー", "タ", "日", "本", "語", "あ",
                                   "い", "う", "え", "お", "漢", "字", "表"};
        static const char ascii[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _";
        out.clear();
        for (int i = 0; i < chars; ++i) {
            const uint64_t r = Next();
            if (r % 4 == 0)
                out += jp[(r >> 8) % 14];
            else
                out += ascii[(r >> 8) % (sizeof ascii - 1)];
        }
    }
};

// A "/proc/self/status" figure in kB ("VmRSS:", "VmHWM:"); 0 when it is not there.
inline long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}
