#include "core/resources/AppResources.h"

#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

// Widget tests link quill_test_gui, which supplies a QApplication instead.
std::unique_ptr<QCoreApplication> makeTestApplication(int& argc, char** argv) __attribute__((weak));
std::unique_ptr<QCoreApplication> makeTestApplication(int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Every build type finds the source tree's resources; nothing relies on walking up from the
    // executable, which only development builds of the application do.
    (void)quill::AppResources::pinSharedDirectory(QStringLiteral(QUILL_TEST_RESOURCE_DIR));
    // Listing the tests (test discovery, at build or test time) starts no application: a widget
    // test's QApplication would need a display the build machine may not have.
    std::unique_ptr<QCoreApplication> app;
    if (!GTEST_FLAG_GET(list_tests)) {
        app = makeTestApplication(argc, argv);
    }
    const int result = RUN_ALL_TESTS();
    // CTest runs a whole suite per process and reads this line to report it as skipped.
    const auto& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) {
        std::printf("every selected test was skipped\n");
    }
    return result;
}
