/*
 * Exercises the plug-in module through the C functions a host calls: entry and exit, then the
 * factory and the objects it creates. enterModule and exitModule hide the platform's names for the
 * entry points. The entry count, the exit hook and the shared factory belong to the whole process,
 * so each test has to undo its entries and release its references, or the counts expected in later
 * tests no longer hold.
 */
#include "plugin/factory.h"
#include "plugin/plugin_ids.h"
#include "plugin/sdk/module_entry.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
#if defined(_WIN32)
extern "C" bool InitDll();
extern "C" bool ExitDll();
static bool enterModule() { return InitDll(); }
static bool exitModule() { return ExitDll(); }
#else
extern "C" bool ModuleEntry(void*);
extern "C" bool ModuleExit();
// The argument is the handle of the loaded library, which the test does not have, so it passes
// null.
static bool enterModule() { return ModuleEntry(nullptr); }
static bool exitModule() { return ModuleExit(); }
#endif

namespace ktr {
namespace {

using namespace Steinberg;

// Keeps the low byte of each unit, which is right only for ASCII, as the names and versions
// compared below are.
std::string str16(const char16* s)
{
    std::string out;
    for (; *s != 0; ++s)
        out += static_cast<char>(*s);
    return out;
}

TEST(ModuleEntry, CountsEntriesAndRefusesAnUnmatchedExit)
{
    // Expects no entry to be open yet, so it also fails if an earlier test left one behind.
    EXPECT_FALSE(exitModule());
    EXPECT_TRUE(enterModule());
    EXPECT_TRUE(enterModule());
    EXPECT_EQ(sdk::moduleEntryCount(), 2);
    EXPECT_TRUE(exitModule());
    EXPECT_TRUE(exitModule());
    // The refused exit must leave the count at 0; at -1 the next entry would not count as the
    // first.
    EXPECT_FALSE(exitModule());
    EXPECT_EQ(sdk::moduleEntryCount(), 0);
}

// A global, because the hook is a lambda without captures and cannot reach a local counter.
int gExitHookCalls = 0;

TEST(ModuleEntry, RunsTheExitHookOnTheLastExitOnly)
{
    gExitHookCalls = 0;
    sdk::setModuleExitHook([] { ++gExitHookCalls; });
    EXPECT_TRUE(enterModule());
    EXPECT_TRUE(enterModule());
    EXPECT_TRUE(exitModule());
    EXPECT_EQ(gExitHookCalls, 0);
    EXPECT_TRUE(exitModule());
    EXPECT_EQ(gExitHookCalls, 1);
    EXPECT_FALSE(exitModule()); // unmatched: no second call
    EXPECT_EQ(gExitHookCalls, 1);
    // The hook outlives the test, so it is removed here; otherwise the last exit in another test
    // would call it too.
    sdk::setModuleExitHook(nullptr);
}

// Windows keeps the COM byte order; other systems lay the same words out
// big-endian, as the SDK does there, so the id string is the same on both.
TEST(ClassIds, FollowThePlatformsLayoutAndReadAsTheSameString)
{
    TUID bytes;
    classIdBytes(ClassId{0x00112233u, 0x44556677u, 0x8899AABBu, 0xCCDDEEFFu}, bytes);
#if COM_COMPATIBLE
    // The first word is stored low byte first. The second is swapped within each 16-bit half, so
    // 44556677 becomes 55 44 77 66, and the last two words keep their order.
    const unsigned char expected[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
#else
    const unsigned char expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
#endif
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    char text[33];
    FUID::fromTUID(bytes).toString(text);
    EXPECT_STREQ(text, "00112233445566778899AABBCCDDEEFF");

    // Hosts save these ids in projects to find the plug-in again, so a changed id would leave
    // existing projects without it.
    processorClassId().toString(text);
    EXPECT_STREQ(text, "A03E0443661A25CF8F9A419FC71ACAEC");
    controllerClassId().toString(text);
    EXPECT_STREQ(text, "8DA2014798A1894A499D6E365DBB7010");
}

TEST(Factory, ListsTheTwoClassesWithTheirRecords)
{
    IPluginFactory* factory = GetPluginFactory();
    ASSERT_NE(factory, nullptr);
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "VQ");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    ASSERT_EQ(factory->countClasses(), 2);

    // Holds a reference of its own, which it drops at the end of the scope, after the explicit
    // release below.
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory3);
    struct Expected {
        const char* category;
        const char* name;
        uint32 flags;
        const char* sub;
        FUID cid;
    } expected[2] = {
        {"Audio Module Class", "TessaloomVQ", 1, "Fx|Restoration", processorClassId()},
        {"Component Controller Class", "TessaloomVQController", 0, "", controllerClassId()},
    };
    // The three kinds of record have to agree on each class, and the order is fixed: the processor
    // at index 0, the controller at 1.
    for (int i = 0; i < 2; ++i) {
        PClassInfo2 c2;
        ASSERT_EQ(factory3->getClassInfo2(i, &c2), kResultOk);
        EXPECT_STREQ(c2.category, expected[i].category);
        EXPECT_STREQ(c2.name, expected[i].name);
        EXPECT_EQ(c2.classFlags, expected[i].flags);
        EXPECT_STREQ(c2.subCategories, expected[i].sub);
        EXPECT_STREQ(c2.vendor, "");
        EXPECT_STREQ(c2.version, "1.9.7.0");
        EXPECT_STREQ(c2.sdkVersion, "VST 3.8.1");
        EXPECT_EQ(c2.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(FUID::fromTUID(c2.cid), expected[i].cid);

        PClassInfoW cw;
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &cw), kResultOk);
        EXPECT_EQ(str16(cw.name), expected[i].name);
        EXPECT_EQ(str16(cw.version), "1.9.7.0");
        EXPECT_EQ(str16(cw.sdkVersion), "VST 3.8.1");

        PClassInfo c1;
        ASSERT_EQ(factory->getClassInfo(i, &c1), kResultOk);
        EXPECT_STREQ(c1.name, expected[i].name);
    }
    PClassInfo none;
    // Index 2 is the first one past the two classes.
    EXPECT_NE(factory->getClassInfo(2, &none), kResultOk);
    factory->release();
}

TEST(Factory, IsSharedAndRebuiltAfterTheLastRelease)
{
    IPluginFactory* a = GetPluginFactory();
    IPluginFactory* b = GetPluginFactory();
    EXPECT_EQ(a, b);
    // Each GetPluginFactory call adds a reference, so two calls and this addRef make 3. The count
    // also shows that earlier tests released theirs.
    EXPECT_EQ(a->addRef(), 3u);
    EXPECT_EQ(a->release(), 2u);
    b->release();
    a->release();  // the factory is gone now

    // A later call must not hand out the destroyed object.
    IPluginFactory* c = GetPluginFactory();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->countClasses(), 2);
    // The new factory had this one reference only, so releasing it leaves none.
    EXPECT_EQ(c->release(), 0u);
}

TEST(Factory, ConcurrentFirstCallsBuildOneFactory)
{
    std::vector<IPluginFactory*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized meanwhile, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetPluginFactory(); });
    for (auto& t : threads)
        t.join();
    for (IPluginFactory* f : seen)
        EXPECT_EQ(f, seen[0]);
    // Each of the eight calls returned a reference, so the same pointer is released eight times.
    for (IPluginFactory* f : seen)
        f->release();
}

TEST(Factory, CreatesTheProcessorWhichNamesTheController)
{
    IPluginFactory* factory = GetPluginFactory();
    TUID cid;
    classIdBytes(kProcessorClassWords, cid);
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(cid, Vst::IComponent::iid, &obj), kResultOk);
    // The cast from void* is valid only to the interface that was asked for, here IComponent.
    // Other interfaces have to be queried, as the FUnknownPtr below does.
    auto* component = static_cast<Vst::IComponent*>(obj);
    TUID controller;
    ASSERT_EQ(component->getControllerClassId(controller), kResultOk);
    EXPECT_EQ(FUID::fromTUID(controller), controllerClassId());

    FUnknownPtr<Vst::IAudioProcessor> processor(component);
    EXPECT_TRUE(processor);
    EXPECT_EQ(component->release(), 1u);  // the FUnknownPtr holds the last reference

    TUID unknown = {};
    // Starts as a non-null dummy, so the null check below shows that a failed createInstance
    // clears the pointer.
    obj = reinterpret_cast<void*>(1);
    EXPECT_NE(factory->createInstance(unknown, Vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    // The processor is still held at this point, so it goes away after the test has given up its
    // factory reference.
    factory->release();
}

} // namespace
} // namespace ktr
