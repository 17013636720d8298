// Saves the settings round after round until it is killed. Each round stores one number n in the key
// "round", in fifty keys "key.0" to "key.49" and (as a letter) in a 200,000-byte text "payload", saves the
// file and then prints "round n". It starts from the round that the file holds.

#include "Platform/UserDefaults.h"

#include <chrono>
#include <cstdio>
#include <string>

int main()
{
    corvane::UserDefaults::Options options;
    options.coalescing = std::chrono::hours(1); // only the explicit saves below write the file
    corvane::UserDefaults defaults(options);
    for (std::int64_t round = defaults.integerValue("round") + 1;; ++round) {
        defaults.setInteger("round", round);
        for (int key = 0; key < 50; ++key)
            defaults.setInteger("key." + std::to_string(key), round);
        defaults.setText("payload", std::string(200000, static_cast<char>('a' + round % 26)));
        if (!defaults.flush())
            return 1;
        std::printf("round %lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}
