#include "core/utils/email_validator.h"

#include <gtest/gtest.h>

namespace lumaret {
namespace {

TEST(EmailValidatorTest, acceptsAndRefusesAddresses) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"reader@lumaret.test", true},
        {"first.last+tag@mail.example.co", true},
        {"a&b@example.com", true},
        {"\"quoted name\"@example.com", true},
        {"user@[192.168.0.1]", true},
        {"user@sub-domain.example.org", true},
        {"reader@localhost", false},    // no dot in the domain
        {"reader@example.c", false},    // top level shorter than two letters
        {"reader@example.123", false},  // top level not letters
        {"reader.@example.com", false}, // empty group after the dot
        {".reader@example.com", false},
        {"two@@example.com", false},
        {"with space@example.com", false},
        {"no-at-sign.example.com", false},
        {"", false},
        {" reader@example.com", false}, // callers trim first
        {"user@[1.2.3]", false},
        {"user@exa_mple.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmailValidator::isValid(QString::fromUtf8(c.address)), c.valid) << c.address;
}

} // namespace
} // namespace lumaret
