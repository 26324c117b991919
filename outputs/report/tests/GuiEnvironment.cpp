#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

// Fonts and PDF writing need a GUI application object (offscreen under ctest).
namespace {
class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "outputs_report_tests";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

  private:
    std::unique_ptr<QGuiApplication> m_app;
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace
