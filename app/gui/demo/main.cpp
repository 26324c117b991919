// The program's windows as tools/run-demo.sh starts them:
//   kv-demo ENTRIES LOGIN PRODUCER   (the password in KV_DSB_PASSWORD)
// It starts like KV_DSB without a command. Where the data folder has no producer list yet, it
// writes one from ENTRIES ("name;login;password;producer number" per line, UTF-8; "#" starts a
// comment line) through the list's own writer; then it fills the main window's login fields,
// so that "Pobieranie danych", "Wybór producenta" and "Pobierz wszystkich" can be tried at once.
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/gui/GuiMain.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/UserInterface.h"

namespace {

class StderrUi final : public kv::UserInterface {
  public:
    void message(const std::string& title, const std::string& text, kv::MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool question(const std::string&, const std::string&) override { return false; }
};

void writeListOnce(const std::string& entriesFile) {
    kv::dialogs::KntrhList list = kv::dialogs::KntrhList::fromSettings();
    if (std::filesystem::exists(list.datPath())) return;
    std::ifstream in(entriesFile);
    if (!in) {
        std::fprintf(stderr, "Nie można otworzyć pliku %s\n", entriesFile.c_str());
        return;
    }
    StderrUi ui;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        kv::dialogs::KntrhDane dane;
        std::string* fields[] = {&dane.NAZWA, &dane.LOGIN, &dane.HASLO, &dane.PRODUCENT};
        std::size_t start = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t end = i < 3 ? line.find(';', start) : line.size();
            if (end == std::string::npos) {
                std::fprintf(stderr, "Niepoprawny wpis: %s\n", line.c_str());
                return;
            }
            *fields[i] = line.substr(start, end - start);
            start = end + 1;
        }
        list.add(dane, ui);
    }
}

// On the main window's first show: the list, then the login fields.
class Filler final : public QObject {
  public:
    Filler(std::string entries, QString login, QString password, QString producer)
        : m_entries(std::move(entries)),
          m_login(std::move(login)),
          m_password(std::move(password)),
          m_producer(std::move(producer)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Show) {
            m_done = true;
            try {
                writeListOnce(m_entries);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
            }
            const std::pair<const char*, const QString*> fields[] = {
                {"edUser", &m_login}, {"edPassword", &m_password}, {"edNumerProducenta", &m_producer}};
            for (const auto& [name, value] : fields)
                if (auto* edit = watched->findChild<QLineEdit*>(QString::fromLatin1(name)))
                    edit->setText(*value);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::string m_entries;
    QString m_login, m_password, m_producer;
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ENTRIES LOGIN PRODUCER (password in KV_DSB_PASSWORD)\n", argv[0]);
        return 2;
    }
    if (!kv::gui::displayAvailable()) {
        std::fprintf(stderr, "%s\n", kv::gui::NoDisplayText);
        return 2;
    }
    const char* password = std::getenv("KV_DSB_PASSWORD");
    Filler filler(argv[1], QString::fromUtf8(argv[2]), QString::fromUtf8(password ? password : ""),
                  QString::fromUtf8(argv[3]));
    int one = 1;
    return kv::gui::runWindows(one, argv, &filler);
}
