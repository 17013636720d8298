#pragma once

// Key-file texts written here for the tests of what reads a key's lock: only the headers that tell the lock
// are real; the bodies hold no key.

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::test {

// An OpenSSH key file whose header names `cipher` ("none" for an open key).
inline std::string opensshKeyText(std::string_view cipher)
{
    std::string binary("openssh-key-v1\0", 15);
    const auto field = [&binary](std::string_view text) {
        const auto length = static_cast<std::uint32_t>(text.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            binary += static_cast<char>(length >> shift & 0xff);
        binary += text;
    };
    field(cipher);
    field(cipher == "none" ? "none" : "bcrypt");
    field("");
    binary += std::string("\0\0\0\1", 4);
    std::string encoded(4 * ((binary.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()),
                                       reinterpret_cast<const unsigned char *>(binary.data()),
                                       static_cast<int>(binary.size()));
    encoded.resize(static_cast<std::size_t>(length));
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += 70)
        lines += encoded.substr(at, 70) + "\n";
    return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + lines + "-----END OPENSSH PRIVATE KEY-----\n";
}

} // namespace corvane::test
