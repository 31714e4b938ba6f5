/*
 * Runs discoverDevices against servers and category entries registered by each case, then inspects
 * the process-wide lists and video chains that it fills. Registrations must come before the call,
 * and they are undone when the test body ends. The camera cases read names, formats and filters,
 * which are parallel lists under one index. The renderer cases check which filter class the chains
 * received and that each chain has its own object. TearDown then shuts the chains down and empties
 * the lists, so that the next case discovers afresh.
 */
#include "tests/capture/CaptureTestSupport.h"
#include "feeder/capture/Discovery.h"
#include "tests/capture/fixtures/FixtureIds.h"
#include "feeder/capture/VideoChains.h"

#include <ks.h>
#include <ksmedia.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using Microsoft::WRL::ComPtr;

// Discovery fills process-wide lists once; each case starts from scratch.
class CaptureDiscovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(com.Result());
        // Discards lines logged by earlier cases, so that a check for an empty log sees only what
        // the present case wrote.
        LogRecorder::instance().take();
    }
    // Runs after the locals of the test body are gone but before the fixture's members are
    // destroyed, so com still keeps COM open while chains and filters are let go.
    void TearDown() override
    {
        for (VideoChain& chain : videoChains)
            chain.shutdown();
        cameraFilters.clear();
        cameraFormats.clear();
        cameraNames.clear();
    }

    // Matches the whole name including letter case and gives -1 when it is not listed, so callers
    // check the result before using it as an index.
    static qsizetype indexOf(const QString& name) { return cameraNames.indexOf(name); }

    ComScope com;
};

// Every chain must hold a renderer of its own that answers ISharedMemConfig.
void expectEightOwnRenderers(REFCLSID expectedClass)
{
    // COM gives the same IUnknown pointer for every query on one object, so the size of this set
    // is the number of distinct renderers. The raw pointers stay valid for comparison because the
    // chains hold the objects.
    std::set<IUnknown*> identities;
    for (int i = 0; i < ChainCount; ++i) {
        VideoChain& chain = videoChains[size_t(i)];
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(chain.renderer) << "chain " << i;
        ASSERT_TRUE(chain.rendererConfig) << "chain " << i;
        EXPECT_EQ(classOf(chain.renderer.Get()), expectedClass) << "chain " << i;
        ComPtr<IUnknown> identity;
        chain.renderer.As(&identity);
        identities.insert(identity.Get());
        ComPtr<ISharedMemConfig> config;
        EXPECT_HRESULT_SUCCEEDED(chain.renderer.As(&config));
        // The stored config pointer must be the interface of this chain's own renderer, not that
        // of another chain.
        EXPECT_EQ(config.Get(), chain.rendererConfig.Get()) << "chain " << i;
    }
    EXPECT_EQ(identities.size(), size_t(ChainCount)) << "each chain has its own renderer object";
}

#ifdef PATTERNCAM_DLL
TEST_F(CaptureDiscovery, PatternCameraIsListedWithOneEntryPerCapability)
{
    ScopedServer patternCamera(PATTERNCAM_DLL, kPatternCamera);
    ASSERT_HRESULT_SUCCEEDED(patternCamera.hr);

    discoverDevices();

    const QString name = QStringLiteral("Pattern camera\\{5FAA34C0-652A-49B5-B3F2-A94D3E0435AB}");
    const qsizetype index = indexOf(name);
    ASSERT_GE(index, 0) << cameraNames.join(QStringLiteral(" | ")).toStdString();
    // The sizes are asserted before the lists are indexed, because index was found in cameraNames
    // alone.
    ASSERT_EQ(cameraFormats.size(), cameraNames.size());
    ASSERT_EQ(cameraFilters.size(), size_t(cameraNames.size()));
    // The order matters: each text must stand at the position of its capability. The negative
    // height in the last one marks a top-down picture.
    const QStringList expected = {
        QStringLiteral("640x480 RGB24"),       QStringLiteral("640x480 RGB32"),  QStringLiteral("1280x720 YUY2"),
        QStringLiteral("1920x1080 YUY2 Inf2"), QStringLiteral("1920x1080 NV12"), QStringLiteral("320x-240 RGB24"),
    };
    EXPECT_EQ(cameraFormats[index], expected) << cameraFormats[index].join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(cameraFilters[size_t(index)]);
    EXPECT_TRUE(LogRecorder::instance().take().empty());
}
#endif

TEST_F(CaptureDiscovery, FixtureCameraEntriesKeepCapabilityPositions)
{
    // The instance name follows the friendly name after a backslash, which gives the entry Fixture
    // formats\fmt that is looked up below.
    ScopedCategoryEntry camera(CLSID_FormatsCamera, AM_KSCATEGORY_CAPTURE, L"Fixture formats", L"fmt");
    ASSERT_HRESULT_SUCCEEDED(camera.hr);

    discoverDevices();

    const qsizetype index = indexOf(QStringLiteral("Fixture formats\\fmt"));
    ASSERT_GE(index, 0) << cameraNames.join(QStringLiteral(" | ")).toStdString();
    const QStringList expected = {
        QStringLiteral("320x240 RGB24"),
        QStringLiteral("???"), // GetStreamCaps fails
        QStringLiteral("???"), // a wave format
        QStringLiteral("1920x1080 YUY2 Inf2"),
        QStringLiteral("160x-120 RGB24"),
    };
    EXPECT_EQ(cameraFormats[index], expected) << cameraFormats[index].join(QStringLiteral(" | ")).toStdString();
}

TEST_F(CaptureDiscovery, UnusableDevicesAreLeftOutUnreadableOnesListed)
{
    // A renderer has a pin but no IAMStreamConfig; an unregistered class
    // cannot be created at all.
    const CLSID nowhere = {0xCA9E00EE, 0x7E57, 0x4C0E, {0x9A, 0x11, 0x5A, 0x40, 0x00, 0x00, 0x00, 0xEE}};
    ScopedCategoryEntry noConfig(CLSID_PlainRenderer, AM_KSCATEGORY_CAPTURE, L"Fixture no caps", L"nocaps");
    // The category accepts an entry whose class is not registered, so this device is enumerated
    // and fails only when its filter is to be created.
    ScopedCategoryEntry missing(nowhere, AM_KSCATEGORY_CAPTURE, L"Fixture missing", L"missing");
    ASSERT_HRESULT_SUCCEEDED(missing.hr);

    discoverDevices();

    const qsizetype index = indexOf(QStringLiteral("Fixture no caps\\nocaps"));
    ASSERT_GE(index, 0) << cameraNames.join(QStringLiteral(" | ")).toStdString();
    // Without capabilities the device still takes a place in all three lists, with an empty format
    // list beside a usable filter.
    EXPECT_TRUE(cameraFormats[index].isEmpty());
    EXPECT_TRUE(cameraFilters[size_t(index)]);
    EXPECT_EQ(indexOf(QStringLiteral("Fixture missing\\missing")), -1);
    EXPECT_EQ(cameraFormats.size(), cameraNames.size());
    EXPECT_EQ(cameraFilters.size(), size_t(cameraNames.size())) << "the three lists stay parallel";
}

TEST_F(CaptureDiscovery, SameAndContainedNamesAreNumbered)
{
    // Instance keys sort as c1, c2, c3, c4; each device's name is the friendly
    // name plus "\" and its instance key.
    ScopedCategoryEntry first(CLSID_FormatsCamera, AM_KSCATEGORY_CAPTURE, L"Dup\\c3 front", L"c1");
    // The first two friendly names contain \c3 so that the third device's full name, Dup\c3,
    // occurs inside both. Two matches plus one give #3.
    ScopedCategoryEntry second(CLSID_FormatsCamera, AM_KSCATEGORY_CAPTURE, L"Dup\\c3 back", L"c2");
    ScopedCategoryEntry third(CLSID_FormatsCamera, AM_KSCATEGORY_CAPTURE, L"Dup", L"c3");
    ScopedCategoryEntry other(CLSID_FormatsCamera, AM_KSCATEGORY_CAPTURE, L"dup", L"c4");
    ASSERT_HRESULT_SUCCEEDED(first.hr);

    discoverDevices();

    const QStringList expected = {
        QStringLiteral("Dup\\c3 front\\c1"), QStringLiteral("Dup\\c3 back\\c2"),
        QStringLiteral("Dup\\c3 #3"), // contained in both earlier names
        QStringLiteral("dup\\c4"),    // other letter case: no match
    };
    // Other devices may be listed too, so only the fixtures are compared, in their listed order.
    // The prefix test ignores letter case, as it would otherwise miss dup\c4.
    QStringList fixtures;
    for (const QString& name : cameraNames) {
        if (name.startsWith(QStringLiteral("Dup"), Qt::CaseInsensitive))
            fixtures.append(name);
    }
    EXPECT_EQ(fixtures, expected) << cameraNames.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(CaptureDiscovery, RendererMustAnswerConfigAndMatchNameExactly)
{
    // Legacy filters are tried in instance-key order: the other-case name and
    // the filter without ISharedMemConfig come first and are passed over.
    ScopedCategoryEntry otherCase(CLSID_RefusingRenderer, CLSID_LegacyAmFilterCategory, L"sharedmem server",
                                  L"0capture-a");
    ScopedCategoryEntry noConfig(CLSID_PlainRenderer, CLSID_LegacyAmFilterCategory, L"SharedMem server", L"0capture-b");
    ScopedCategoryEntry good(CLSID_ConfigRenderer, CLSID_LegacyAmFilterCategory, L"SharedMem server", L"0capture-c");
    ASSERT_HRESULT_SUCCEEDED(good.hr);

    discoverDevices();

    // The three entries have different classes, so the class found in the chains shows which entry
    // was taken.
    expectEightOwnRenderers(CLSID_ConfigRenderer);
}

// The two cases below need a prefix without other devices; their ctest entry
// "capture.discovery_in_empty_prefix" gives them one, elsewhere they may skip.
TEST_F(CaptureDiscovery, WithoutCaptureDevicesTheChainsStillGetRenderers)
{
    // Declared before the category entry and so destroyed after it: the class stays registered as
    // long as an entry names it.
    ScopedServer fixtures(CAPTURE_FIXTURES_DLL, CLSID_ConfigRenderer);
    ASSERT_HRESULT_SUCCEEDED(fixtures.hr);
    ScopedCategoryEntry renderer(CLSID_ConfigRenderer, CLSID_LegacyAmFilterCategory, L"SharedMem server",
                                 L"0capture-c");
    ASSERT_HRESULT_SUCCEEDED(renderer.hr);

    discoverDevices();
    // Whether the prefix is empty is known only after discovery, so the skip has to follow the
    // call.
    if (!cameraNames.isEmpty())
        GTEST_SKIP() << "this prefix has capture devices: " << cameraNames.join(QStringLiteral(" | ")).toStdString();

    EXPECT_TRUE(cameraFormats.isEmpty());
    EXPECT_TRUE(cameraFilters.empty());
    // An empty camera list must not end discovery before the renderers are created.
    expectEightOwnRenderers(CLSID_ConfigRenderer);
    EXPECT_TRUE(LogRecorder::instance().take().empty());
}

#ifdef RENDERER_DLL
TEST_F(CaptureDiscovery, SharedMemServerGivesEachChainItsOwnInstance)
{
    ScopedServer renderer(RENDERER_DLL, kSharedMemServer);
    ASSERT_HRESULT_SUCCEEDED(renderer.hr);

    // This case adds no category entry of its own, so discovery must find the renderer through the
    // server's registration.
    discoverDevices();

    expectEightOwnRenderers(kSharedMemServer);
}
#endif

TEST_F(CaptureDiscovery, NoRendererLeavesEveryChainEmpty)
{
    ScopedServer fixtures(CAPTURE_FIXTURES_DLL, CLSID_PlainRenderer);
    ASSERT_HRESULT_SUCCEEDED(fixtures.hr);
    // The name matches exactly, so only the lack of ISharedMemConfig can rule this filter out.
    ScopedCategoryEntry noConfig(CLSID_PlainRenderer, CLSID_LegacyAmFilterCategory, L"SharedMem server", L"0capture-b");
    discoverDevices();
    for (const VideoChain& chain : videoChains) {
        // The fixture cannot fill a chain, so a renderer here comes from another registration and
        // the case has nothing to prove.
        if (chain.renderer)
            GTEST_SKIP() << "another SharedMem server is registered in this prefix";
    }
    for (const VideoChain& chain : videoChains)
        EXPECT_FALSE(chain.rendererConfig);
    EXPECT_TRUE(LogRecorder::instance().take().empty()) << "a missing renderer is not logged";
}

} // namespace
