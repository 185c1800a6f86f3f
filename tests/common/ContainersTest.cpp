#include <gmock/gmock.h>

#include "common/ObjectRegistry.h"
#include "common/PointerList.h"
#include "tests/common/MemoryLog.h"

namespace zelmo::test {
namespace {

std::string ErrorOf(Action body) {
    const ExceptionPtr error = Attempt(body);
    return error ? error->Message() : "";
}

TEST(Containers, RefuseWhatIsNotThereAndStayAsTheyWere) {
    OwningPointerList<int> list;
    const int* first = list.Add(std::make_unique<int>(1));
    list.Add(std::make_unique<int>(2));
    list.Add(std::make_unique<int>(3));
    list.Remove(first);
    EXPECT_EQ(ErrorOf([&] { list.GetItem(2); }), "list index out of bounds");
    EXPECT_EQ(ErrorOf([&] { list.RemoveAt(-1); }), "list index out of bounds");
    EXPECT_EQ(ErrorOf([&] { list.IndexOf(nullptr); }), "item not found in list");
    EXPECT_EQ(*list.GetItem(0), 2);
    EXPECT_EQ(*list.GetItem(1), 3);

    LinkedList<int> linked;
    EXPECT_EQ(ErrorOf([&] { linked.Unlink(linked.First()); }), "cannot unlink first element of linked list");

    Dictionary<int, int> dictionary;
    dictionary.Add(1, 10);
    EXPECT_EQ(ErrorOf([&] { dictionary.Add(1, 20); }), "key already exists in dictionary");
    EXPECT_EQ(ErrorOf([&] { dictionary.Remove(128); }), "key was not found in dictionary");
    EXPECT_EQ(dictionary.Remove(1), 10);
}

TEST(ObjectRegistry, DumpsTheLivingInOrderUnderTheirCurrentNames) {
    ObjectRegistry registry;
    const auto* const a = reinterpret_cast<void*>(0x7f00000000a0);
    const auto* const b = reinterpret_cast<void*>(0xb0);
    const int gone = 0;
    registry.Register(a, "", "term", "f");
    registry.Register(&gone, {}, "gone", "f");
    registry.Register(b, {}, "SDP", "f");
    EXPECT_FALSE(registry.Register(a, {}, "twice", "f"));
    registry.Rename(a, "100%s");
    EXPECT_TRUE(registry.Unregister(&gone));
    EXPECT_FALSE(registry.Unregister(&gone));

    MemoryLog log;
    registry.Dump(log);
    const std::string rest = R"( \(allocated at [0-9]{8} [0-9:]{8}\.[0-9]{3}\) file .*ContainersTest.cpp line [0-9]+)";
    EXPECT_THAT(log.Lines(), testing::ElementsAre(testing::MatchesRegex("3 term 100%s 0x7f00000000a0" + rest),
                                                  testing::MatchesRegex("3 SDP 0xb0" + rest)));
}

}  // namespace
}  // namespace zelmo::test
