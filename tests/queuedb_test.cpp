// The queue database's field rules (package/programs/queuedb.h): the check
// of a whole queue tells the first rule broken, in table order and only for
// the fields of the queue's device type; the ranges it applies are those the
// menus read from the same patterns; queue names keep the name row's rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "menus/textmenu.h"
#include "queuedb.h"

namespace {

// The base queue of the tests: only the name is set, and the other fields keep the defaults of
// vpzz::Queue. The case "the defaults" expects this queue to pass, so a message in another case
// comes from that case's own change.
vpzz::Queue Local() {
    vpzz::Queue q;
    q.name = "lp-main";
    return q;
}

// Builds on Local(), so the name is already good. The host has to be filled in because an empty
// one is refused for a network queue, as the case "no host" shows; port, protocol and timeout stay
// at their defaults.
vpzz::Queue Network() {
    vpzz::Queue q = Local();
    q.type = vpzz::kQueueNetwork;
    q.host = "printer.example";
    return q;
}

// Each case takes a queue that passes and breaks one field, or two to pin the order of the checks:
// baud 4 with copies 0 must give "bad speed", so the speed is looked at before the copies.
TEST(QueueFields, CheckQueueTellsTheFirstRuleBroken) {
    // The lambdas for the device cases capture this by reference, so it must outlive the loop
    // below. One more 'd' makes 127 characters, which must be refused.
    const std::string longPath = "/" + std::string(125, 'd');  // 126 characters, the longest
    struct {
        const char* what;
        vpzz::Queue (*start)();
        std::function<void(vpzz::Queue&)> change;
        std::string told;  // "" for a queue that is taken
    } cases[] = {
        {"the defaults", Local, [](vpzz::Queue&) {}, ""},
        {"a network queue", Network, [](vpzz::Queue&) {}, ""},
        {"no name", Local, [](vpzz::Queue& q) { q.name = ""; },
         "bad queue name '' (1 to 14 letters, digits, '-' and '_'; not 'all')"},
        {"reserved name", Local, [](vpzz::Queue& q) { q.name = "all"; },
         "bad queue name 'all' (1 to 14 letters, digits, '-' and '_'; not 'all')"},
        {"15 characters", Local, [](vpzz::Queue& q) { q.name = std::string(15, 'q'); },
         "bad queue name 'qqqqqqqqqqqqqqq' (1 to 14 letters, digits, '-' and '_'; not 'all')"},
        {"the name first", Local, [](vpzz::Queue& q) { q.name = "a.b"; q.copies = 0; },
         "bad queue name 'a.b' (1 to 14 letters, digits, '-' and '_'; not 'all')"},
        {"an unknown type", Local, [](vpzz::Queue& q) { q.type = 2; q.copies = 0; }, "bad device type"},
        {"a relative device", Local, [](vpzz::Queue& q) { q.device = "dev/lp0"; }, "bad device path 'dev/lp0'"},
        {"the root as device", Local, [](vpzz::Queue& q) { q.device = "/"; }, ""},
        {"the longest device", Local, [&](vpzz::Queue& q) { q.device = longPath; }, ""},
        {"a device too long", Local, [&](vpzz::Queue& q) { q.device = longPath + "d"; },
         "bad device path '" + longPath + "d'"},
        {"speed before copies", Local, [](vpzz::Queue& q) { q.baud = 4; q.copies = 0; }, "bad speed"},
        {"a local queue's host unchecked", Local, [](vpzz::Queue& q) { q.host = "a_b"; q.port = 0; }, ""},
        {"a network queue's device unchecked", Network, [](vpzz::Queue& q) { q.device = ""; q.baud = 9; }, ""},
        {"no host", Network, [](vpzz::Queue& q) { q.host = ""; }, "bad host name ''"},
        {"'_' in a host", Network, [](vpzz::Queue& q) { q.host = "a_b"; }, "bad host name 'a_b'"},
        {"port 0", Network, [](vpzz::Queue& q) { q.port = 0; }, "port 0 is not between 1 and 65535"},
        {"port 65536", Network, [](vpzz::Queue& q) { q.port = 65536; }, "port 65536 is not between 1 and 65535"},
        {"protocol 2", Network, [](vpzz::Queue& q) { q.protocol = 2; }, "bad protocol"},
        {"timeout 601", Network, [](vpzz::Queue& q) { q.timeout = 601; }, "timeout 601 is not between 1 and 600"},
        {"timeout before options", Network, [](vpzz::Queue& q) { q.timeout = -1; q.options = 0; },
         "timeout -1 is not between 1 and 600"},
        {"no option", Local, [](vpzz::Queue& q) { q.options = 0; }, "bad options"},
        {"every option", Local, [](vpzz::Queue& q) { q.options = 7; }, ""},
        {"an option too many", Local, [](vpzz::Queue& q) { q.options = 8; }, "bad options"},
        {"copies 100", Local, [](vpzz::Queue& q) { q.copies = 100; }, "copies 100 is not between 1 and 99"},
        {"a margin of 2", Local, [](vpzz::Queue& q) { q.margin = 2; }, ""},
        {"a margin past 2", Local, [](vpzz::Queue& q) { q.margin = 2.001f; },
         "the margin is not between 0 and 2 inches"},
        {"a negative margin", Local, [](vpzz::Queue& q) { q.margin = -0.5f; },
         "the margin is not between 0 and 2 inches"},
    };
    for (const auto& c : cases) {
        // A fresh queue for each case, so no change carries over into the next.
        vpzz::Queue q = c.start();
        c.change(q);
        // The whole message is compared, so a change of wording in CheckQueue fails here as well.
        EXPECT_EQ(vpzz::CheckQueue(q), c.told) << c.what;
    }
}

// The range CheckQueue applies to a number is the one the menus' check
// reads from the row's pattern: both take the bounds and refuse one past.
TEST(QueueFields, NumberRangesAreThoseOfTheirPatterns) {
    int rows = 0;
    for (const vpzz::QueueField& row : vpzz::kQueueFields) {
        // Only integer rows fit the "%d" text and the int cast below; the margin and a choice row
        // are looked at after the loop.
        if (row.kind != TMK_INTEGER) continue;
        ++rows;
        double min = 0, max = 0;
        // Stops the test on failure, since the values tried below are derived from min and max.
        ASSERT_TRUE(vpzz::QueueFieldRange(row, &min, &max)) << row.label;
        // Both bounds and their neighbours outside: for copies, 1 to 99, that is 0, 1, 99 and 100.
        for (double value : {min - 1, min, max, max + 1}) {
            const bool inside = value >= min && value <= max;
            // The queue must be of the row's device type, because CheckQueue skips the fields of
            // the other type: port 0 on a local queue would pass.
            vpzz::Queue q = row.type == vpzz::kQueueNetwork ? Network() : Local();
            // The row holds a pointer to the member it describes, so the loop sets the right field
            // without naming it.
            q.*row.number = static_cast<int>(value);
            char text[32];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
            EXPECT_EQ(ValidateEntryQuiet(text, row.rule, nullptr, 0) == TME_VALID, inside)
                << row.label << " " << text;
            // All other fields are valid, so an empty result depends on this value alone.
            EXPECT_EQ(vpzz::CheckQueue(q).empty(), inside) << row.label << " " << text;
        }
    }
    // Without this count the loop could match no row and still pass; it must be changed when an
    // integer row is added or removed.
    EXPECT_EQ(rows, 3);  // port, timeout, copies
    // Starting from -1 shows that the 0 expected for min was really written by the call.
    double min = -1, max = -1;
    ASSERT_TRUE(vpzz::QueueFieldRange(vpzz::kQueueFields[vpzz::kFieldMargin], &min, &max));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 2);
    // A choice's range follows its states.
    ASSERT_TRUE(vpzz::QueueFieldRange(vpzz::kQueueFields[vpzz::kFieldBaud], &min, &max));
    // The highest speed is 3, which agrees with the first test, where baud 4 is refused.
    EXPECT_EQ(max, 3);
    // A host name is text, so there is no range to give.
    EXPECT_FALSE(vpzz::QueueFieldRange(vpzz::kQueueFields[vpzz::kFieldHost], &min, &max));
}

// "ALL" is taken while "all" is not, so the reserved word is compared with case. The last name is
// built with its length of 3 to keep the NUL inside; made from the bare literal it would be just
// "q", a valid name.
TEST(QueueFields, QueueNames) {
    struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"q", true}, {"lp-main_2", true}, {std::string(14, 'q'), true}, {"ALL", true},
        {"", false}, {std::string(15, 'q'), false}, {"all", false}, {"q.1", false},
        {"../q", false}, {"a b", false}, {std::string("q\0x", 3), false},
    };
    // The brackets make an empty name or one with blanks visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(vpzz::ValidQueueName(c.name), c.valid) << "[" << c.name << "]";
}

}  // namespace
