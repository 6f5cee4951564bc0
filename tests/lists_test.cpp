// Tests of the linked lists: order by the add-at-front flag, walks, lookups
// by address, counts and totals, moves and copies, release of nodes and
// items back to the pool, and ListDump's output.
#include "memory/lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory/pool.h"

namespace {

// Used units of the whole pool: how much the lists still hold.
int UsedUnits() {
    // Adds up what each pool block has handed out, that is MEM_UNITS less its free units. With no
    // block at all the sum is 0, and a block that is wholly free adds nothing either, so 0 alone
    // does not prove that the blocks themselves are gone.
    int used = 0;
    for (MemBlock* b = pMemB; b; b = b->next) used += MEM_UNITS - b->freeUnits;
    return used;
}

// Checks the links, count and total of a list against a walk of its nodes.
void ExpectListConsistent(const ListHead* head) {
    // A fatal assertion in this void helper only leaves the helper. The calling test runs on, so
    // its later checks still execute after a broken link is reported.
    int count = 0, total = 0;
    const ListNode* prev = nullptr;
    for (const ListNode* n = head->first; n; prev = n, n = n->next) {
        ASSERT_EQ(n->prev, prev);
        count++;
        total += n->size;
        // Checked at every node, so nodes linked in a ring end the walk with a failure instead of
        // looping for ever.
        ASSERT_LE(count, head->count) << "list longer than its count";
    }
    // After the loop prev is the last node met, or null for an empty list, so this one check
    // covers both cases.
    EXPECT_EQ(head->last, prev);
    EXPECT_EQ(head->count, count);
    EXPECT_EQ(head->total, total);
}

// Collects the items in walk order. The walk's position is kept in the head, not here: false
// starts at an end and true asks for the next item until null comes back. Each item is read as an
// int32_t, so use this only on lists whose items hold at least four bytes.
std::vector<int32_t> WalkValues(ListHead* head, bool backward) {
    std::vector<int32_t> values;
    auto walk = backward ? ListWalkBackward : ListWalk;
    for (void* item = walk(head, false); item; item = walk(head, true))
        values.push_back(*static_cast<int32_t*>(item));
    return values;
}

// Builds a list of four-byte items, so three values make a total of 12. The caller owns the result
// and must pass it to ListDel, or TearDown reports the leak.
ListHead* ListOf(std::initializer_list<int32_t> values, bool atFront = false) {
    ListHead* head = ListCreate();
    // The flag must be set before the first push, because each push consults it to pick the end
    // where the node goes.
    head->addAtFront = atFront;
    for (int32_t v : values)
        if (!ListPushItem(head, &v, sizeof v)) ADD_FAILURE() << "no memory for an item";
    return head;
}

class ListsTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so units left over by an earlier
    // test cannot distort the counts of this one.
    void SetUp() override { ASSERT_EQ(UsedUnits(), 0); }
    // Every test gives back all it took, so the pool is empty again.
    void TearDown() override { EXPECT_EQ(pMemB, nullptr) << "a list leaked pool areas"; }
};

TEST_F(ListsTest, EmptyAndZeroFilledHeadsWalkToNone) {
    ListHead zero{};
    EXPECT_EQ(ListWalk(&zero, false), nullptr);
    EXPECT_EQ(ListWalk(&zero, true), nullptr);
    EXPECT_EQ(ListWalkBackward(&zero, false), nullptr);
    EXPECT_EQ(ListFindItemN(&zero, 1), nullptr);
    // A null item asks for the first one, so on an empty list this must cope with having no first
    // node to take.
    EXPECT_EQ(ListPopItem(&zero, nullptr, false), nullptr);
    EXPECT_EQ(ListPopFirstItem(&zero, false), nullptr);
    EXPECT_EQ(ListPopLastItem(&zero, false), nullptr);
    ListPopLink(&zero, nullptr);
    ListHead* head = ListCreate();
    ASSERT_NE(head, nullptr);
    // Comparing the bytes ties the two kinds of head together: a head the caller zero-fills on the
    // stack starts in the same state as one from ListCreate, and only the latter needs ListDel.
    EXPECT_EQ(std::memcmp(head, &zero, sizeof zero), 0);
    EXPECT_EQ(ListWalk(head, false), nullptr);
    ListDel(head);
}

TEST_F(ListsTest, EveryOperationAcceptsNoHead) {
    int32_t v = 1;
    ListHead* other = ListOf({1});
    ListPushLink(nullptr, nullptr);
    ListPopLink(nullptr, nullptr);
    EXPECT_EQ(ListPushItem(nullptr, &v, 4), nullptr);
    EXPECT_EQ(ListPopItem(nullptr, nullptr, true), nullptr);
    EXPECT_EQ(ListPopFirstItem(nullptr, true), nullptr);
    EXPECT_EQ(ListPopLastItem(nullptr, true), nullptr);
    EXPECT_EQ(ListFindItemN(nullptr, 1), nullptr);
    // Positions count from 1, which leaves 0 free to mean that the item was not found.
    EXPECT_EQ(ListGetItemPos(nullptr, &v), 0);
    // The item exists and its source list is valid; only the target is missing. The move has to
    // give up before it unlinks the node, or the item would be lost.
    ListMoveItem(ListFindItemN(other, 1), other, nullptr);
    ListMoveItem(&v, nullptr, other);
    ListCopy(nullptr, other);
    ListCopy(other, nullptr);
    ListDel(nullptr);
    ListDelAllItems(nullptr);
    ListDump(nullptr);
    EXPECT_EQ(ListWalk(nullptr, false), nullptr);
    EXPECT_EQ(ListWalkBackward(nullptr, true), nullptr);
    // Still one item: the moves and copies with a missing side neither took the item out nor added
    // another.
    EXPECT_EQ(other->count, 1);
    ListDel(other);
}

TEST_F(ListsTest, FlagDecidesTheOrderAndBackwardWalksReverseIt) {
    struct Case {
        bool atFront;
        std::vector<int32_t> forward;
    };
    const Case cases[] = {{false, {1, 2, 3}}, {true, {3, 2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atFront);
        ListHead* head = ListOf({1, 2, 3}, c.atFront);
        ExpectListConsistent(head);
        EXPECT_EQ(WalkValues(head, false), c.forward);
        // The expected backward order is the forward one reversed, so {3, 2, 1} for the
        // front-adding list becomes {1, 2, 3}.
        std::vector<int32_t> backward(c.forward.rbegin(), c.forward.rend());
        EXPECT_EQ(WalkValues(head, true), backward);
        // The end of a walk stays the end.
        EXPECT_EQ(ListWalk(head, true), nullptr);
        ListDel(head);
    }
}

TEST_F(ListsTest, PushItemCopiesOrZeroFills) {
    ListHead* head = ListCreate();
    const char text[] = "item text";
    // The size counts the terminating zero: nine letters and the zero make 10 bytes, which is why
    // the copy can be compared as a string. With the 40 blank bytes the total below is 50.
    char* copy = static_cast<char*>(ListPushItem(head, text, sizeof text));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    char* blank = static_cast<char*>(ListPushItem(head, nullptr, 40));
    ASSERT_NE(blank, nullptr);
    // The explicit length of 40 keeps the zeros from ending the string early, so all the bytes are
    // compared.
    EXPECT_EQ(std::string(blank, 40), std::string(40, '\0'));
    // A size of zero or less is refused even though there is data to copy, and the count and total
    // checked below must not move.
    EXPECT_EQ(ListPushItem(head, text, 0), nullptr);
    EXPECT_EQ(ListPushItem(head, text, -5), nullptr);
    EXPECT_EQ(head->count, 2);
    EXPECT_EQ(head->total, static_cast<int>(sizeof text) + 40);
    ListDel(head);
}

TEST_F(ListsTest, FindsItemsByPositionAndByAddress) {
    ListHead* head = ListOf({10, 20, 30});
    struct Case {
        int n;
        int32_t value;  // 0: none
    };
    // Positions on both sides of the valid range 1 to 3 yield no item. The value 0 can mark them
    // because none of the items holds 0.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        void* item = ListFindItemN(head, c.n);
        if (c.value == 0) {
            EXPECT_EQ(item, nullptr);
        } else {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(*static_cast<int32_t*>(item), c.value);
            EXPECT_EQ(ListGetItemPos(head, item), c.n);
        }
    }
    // Equal content at another address is not an item of the list.
    int32_t twenty = 20;
    EXPECT_EQ(ListGetItemPos(head, &twenty), 0);
    // The release flag is set, yet the address is that of a local variable. The pop must find the
    // item in the list before it releases anything, or it would hand stack memory to the pool.
    EXPECT_EQ(ListPopItem(head, &twenty, true), nullptr);
    EXPECT_EQ(head->count, 3);
    ListDel(head);
}

TEST_F(ListsTest, PopsKeepCountTotalAndLinks) {
    ListHead* head = ListCreate();
    char bytes[12] = {};
    void* a = ListPushItem(head, bytes, 4);
    void* b = ListPushItem(head, bytes, 8);
    void* c = ListPushItem(head, bytes, 12);
    EXPECT_EQ(head->total, 24);
    // With the release flag the item goes back to the pool and the result is null even on success.
    // The count and the total, 24 - 8 = 16, show that the pop took place.
    EXPECT_EQ(ListPopItem(head, b, true), nullptr);
    EXPECT_EQ(head->count, 2);
    EXPECT_EQ(head->total, 16);
    ExpectListConsistent(head);
    // Taking out the middle item moves the third one up to position 2.
    EXPECT_EQ(ListFindItemN(head, 2), c);
    // Without the release flag the item goes to the caller.
    EXPECT_EQ(ListPopLastItem(head, false), c);
    EXPECT_EQ(head->last, head->first);
    // A pop without release makes the caller the owner of the item, so the test returns it itself;
    // ListDel no longer knows of it.
    PutMem(c);
    EXPECT_EQ(ListPopFirstItem(head, false), a);
    EXPECT_EQ(head->count, 0);
    EXPECT_EQ(head->first, nullptr);
    EXPECT_EQ(head->last, nullptr);
    EXPECT_EQ(head->total, 0);
    PutMem(a);
    ListDel(head);
}

TEST_F(ListsTest, PopItemOfNoneTakesTheFirst) {
    ListHead* head = ListOf({7, 8});
    void* first = ListFindItemN(head, 1);
    EXPECT_EQ(ListPopItem(head, nullptr, false), first);
    EXPECT_EQ(*static_cast<int32_t*>(first), 7);
    PutMem(first);
    // Null is returned here because the 8 was released, not because nothing was found; the count
    // of 0 tells the two apart.
    EXPECT_EQ(ListPopItem(head, nullptr, true), nullptr);
    EXPECT_EQ(head->count, 0);
    ListDel(head);
}

TEST_F(ListsTest, LinksNodesOfTheCaller) {
    ListHead head{};
    ListNode* nodes[4];
    for (int i = 0; i < 4; i++) {
        nodes[i] = static_cast<ListNode*>(GetMem(sizeof(ListNode)));
        // Only the size is filled in, since linking needs nothing else from a node. The sizes 1 to
        // 4 differ, so the total shows which nodes are linked: 1 + 2 + 3 + 4 = 10.
        nodes[i]->size = i + 1;
        ListPushLink(&head, nodes[i]);
    }
    EXPECT_EQ(head.total, 10);
    ExpectListConsistent(&head);
    // Unlinking leaves the node's own links as they were.
    ListPopLink(&head, nodes[2]);
    EXPECT_EQ(nodes[2]->prev, nodes[1]);
    EXPECT_EQ(nodes[1]->next, nodes[3]);
    ExpectListConsistent(&head);
    ListPopLink(&head, nullptr);  // the first
    EXPECT_EQ(head.first, nodes[1]);
    ListPopLink(&head, nodes[3]);  // the last
    EXPECT_EQ(head.last, nodes[1]);
    // The nodes of size 3, 1 and 4 have been unlinked by now, so 10 - 3 - 1 - 4 leaves the 2 of
    // nodes[1].
    EXPECT_EQ(head.total, 2);
    ExpectListConsistent(&head);
    ListPopLink(&head, nodes[1]);
    EXPECT_EQ(head.first, nullptr);
    EXPECT_EQ(head.last, nullptr);
    // A node pushed onto a list that became empty stands alone again.
    head.addAtFront = 1;
    // This node still carries its old links to nodes[1] and nodes[3]. The push has to overwrite
    // both of them, or a walk would run on into nodes that are not in the list.
    ListPushLink(&head, nodes[2]);
    EXPECT_EQ(nodes[2]->prev, nullptr);
    EXPECT_EQ(nodes[2]->next, nullptr);
    ListPopLink(&head, nodes[2]);
    // ListPopLink only unlinks, so the nodes still belong to the test. All four are out of the
    // list by now and go back to the pool one by one.
    for (ListNode* n : nodes) PutMem(n);
}

TEST_F(ListsTest, MoveItemTakesTheNodeAcross) {
    ListHead* from = ListOf({1, 2, 3});
    // The flag of the target list decides where a moved node lands: this one adds at the front, so
    // the 2 ends up ahead of the 9.
    ListHead* to = ListOf({9}, true);
    void* two = ListFindItemN(from, 2);
    ListMoveItem(two, from, to);
    EXPECT_EQ(WalkValues(from, false), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(WalkValues(to, false), (std::vector<int32_t>{2, 9}));
    EXPECT_EQ(ListFindItemN(to, 1), two);  // moved, not copied
    // Four bytes change sides: 12 - 4 = 8 remain here and 4 + 4 = 8 are there.
    EXPECT_EQ(from->total, 8);
    EXPECT_EQ(to->total, 8);
    ListMoveItem(two, from, to);  // no longer in from: nothing happens
    EXPECT_EQ(to->count, 2);
    ExpectListConsistent(from);
    ExpectListConsistent(to);
    ListDel(from);
    ListDel(to);
}

TEST_F(ListsTest, CopyDuplicatesItemsByValue) {
    ListHead* from = ListOf({4, 5, 6});
    ListHead* to = ListCreate();
    ListCopy(from, to);
    // Fatal, because the loop below dereferences the results of ListFindItemN, which are null for
    // positions past the end.
    ASSERT_EQ(to->count, 3);
    EXPECT_EQ(to->total, from->total);
    for (int n = 1; n <= 3; n++) {
        void* a = ListFindItemN(from, n);
        void* b = ListFindItemN(to, n);
        EXPECT_NE(a, b);
        EXPECT_EQ(*static_cast<int32_t*>(a), *static_cast<int32_t*>(b));
    }
    // Copying a list into itself copies each item once and ends.
    ListCopy(from, from);
    // The copies go to the end of the list that is being read, so the copying must stop after the
    // original three items instead of following its own additions.
    EXPECT_EQ(WalkValues(from, false), (std::vector<int32_t>{4, 5, 6, 4, 5, 6}));
    ExpectListConsistent(from);
    ListDel(from);
    ListDel(to);
}

TEST_F(ListsTest, DeletingGivesEverythingBack) {
    ListHead* head = ListOf({1, 2, 3});
    char big[5000] = {};
    ASSERT_NE(ListPushItem(head, big, sizeof big), nullptr);
    // Starts a walk and abandons it, so that the cursor is set when the items are deleted. Without
    // this the check for a null cursor would prove nothing.
    ListWalk(head, false);
    ListDelAllItems(head);
    EXPECT_EQ(head->first, nullptr);
    EXPECT_EQ(head->last, nullptr);
    EXPECT_EQ(head->cursor, nullptr);
    EXPECT_EQ(head->count, 0);
    EXPECT_EQ(head->total, 0);
    EXPECT_EQ(UsedUnits(), static_cast<int>(sizeof(ListHead) / MEM_UNIT + 1));  // the head alone
    // The head is still a usable list.
    ASSERT_NE(ListPushItem(head, big, 10), nullptr);
    EXPECT_EQ(head->count, 1);
    ListDel(head);
}

TEST_F(ListsTest, ForwardWalkMayPopWhatItMeets) {
    ListHead* head = ListOf({1, 2, 3, 4, 5});
    std::vector<int32_t> seen;
    for (void* item = ListWalk(head, false); item; item = ListWalk(head, true)) {
        // The value is read before the pop, which releases the item's memory.
        int32_t v = *static_cast<int32_t*>(item);
        seen.push_back(v);
        // At 2 the item just returned is popped and the walk goes on to 3. By then the list is 1,
        // 3, 4, 5, so position 3 is the 4, which is popped before the walk reaches it and never
        // seen.
        if (v % 2 == 0) ListPopItem(head, item, true);
        // Popping the node under the cursor moves the walk to its successor.
        if (v == 3) ListPopItem(head, ListFindItemN(head, 3), true);  // the 4
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(WalkValues(head, false), (std::vector<int32_t>{1, 3, 5}));
    ListDel(head);
}

TEST_F(ListsTest, BackwardWalkMayPopWhatItMeets) {
    ListHead* head = ListOf({1, 2, 3, 4, 5});
    std::vector<int32_t> seen;
    for (void* item = ListWalkBackward(head, false); item; item = ListWalkBackward(head, true)) {
        int32_t v = *static_cast<int32_t*>(item);
        seen.push_back(v);
        // The 4 goes as soon as it is returned. At 3 the list is 1, 2, 3, 5, so position 2 is the
        // 2, which is popped before its turn, and the walk ends with 1.
        if (v % 2 == 0) ListPopItem(head, item, true);
        // Popping the node under the cursor moves the walk on to its
        // predecessor, never back to an item already returned.
        if (v == 3) ListPopItem(head, ListFindItemN(head, 2), true);  // the 2
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{5, 4, 3, 1}));
    EXPECT_EQ(WalkValues(head, true), (std::vector<int32_t>{5, 3, 1}));
    // A forward walk after a backward one moves on forward again.
    EXPECT_EQ(ListWalk(head, false), ListFindItemN(head, 1));
    ListPopItem(head, ListFindItemN(head, 2), true);  // the 3, under the cursor
    // The list is now 1, 5, and position 2 is the 5. Had the head kept the backward direction,
    // popping the 3 would have sent the walk to its predecessor, the 1.
    EXPECT_EQ(ListWalk(head, true), ListFindItemN(head, 2));
    ListDel(head);
}

TEST_F(ListsTest, DumpPrintsPositionAndFirstFourBytes) {
    struct Case {
        std::vector<int32_t> values;
        const char* output;
    };
    const Case cases[] = {
        {{42}, "  1) 42\n"},
        {{-7, 0, 2147483647}, "  1) -7\n  2) 0\n  3) 2147483647\n"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        ListHead* head = ListCreate();
        for (int32_t v : c.values) ASSERT_NE(ListPushItem(head, &v, sizeof v), nullptr);
        testing::internal::CaptureStdout();
        ListDump(head);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        ListDel(head);
    }
    // An item shorter than four bytes is read no further than it goes.
    ListHead head{};
    // The item is a single byte on the stack. Reading four bytes from it would mix its neighbours
    // into the number, and the output would not reliably be 5.
    char one = 5;
    ListNode* node = static_cast<ListNode*>(GetMem(sizeof(ListNode)));
    node->item = &one;
    node->size = 1;
    ListPushLink(&head, node);
    testing::internal::CaptureStdout();
    ListDump(&head);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  1) 5\n");
    // Only the node came from the pool, so it is unlinked and returned by hand. ListPopItem with
    // release or ListDelAllItems would also try to give back the item.
    ListPopLink(&head, node);
    PutMem(node);
}

}  // namespace
