/*
 * Supplies widget tests with a QApplication, overriding TestMain.cpp's weak makeTestApplication at
 * link time.
 */
#include <QApplication>
#include <memory>

std::unique_ptr<QCoreApplication> makeTestApplication(int& argc, char** argv) {
    return std::make_unique<QApplication>(argc, argv);
}
