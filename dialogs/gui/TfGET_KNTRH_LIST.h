#pragma once

#include <QAbstractTableModel>
#include <QAction>
#include <QTableView>
#include <QToolBar>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/core/KntrhList.h"
#include "framework/gui/TfbGET.h"
#include "framework/gui/WindowUserInterface.h"

namespace kv::dialogs {

// mdList: the working copy of the producer list, sorted by name, as the grid shows it.
class KntrhListModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    enum Column {
        Nazwa,
        Login,
        Producent,
        KrwMlcznch,
        PswDo150,
        Psw150_220,
        Psw220_300,
        Psw300_450,
        Psw450,
        KrwMmk,
        ColumnCount
    };

    void setRecords(std::vector<KntrhRecord> records);
    const std::vector<KntrhRecord>& records() const { return m_records; }
    int rowOfId(std::int32_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    std::vector<KntrhRecord> m_records;
};

// The entry the user accepted in the list window.
struct KntrhWybor {
    std::int32_t ID = 0;  // in: the entry accepted last (0: none); out: the accepted one
    QString NAZWA;
    QString LOGIN;
    QString HASLO;  // unscrambled
    QString PRODUCENT;
    core::KntrhMaksima maksima;  // the declared maxima, which the download compares its counts with
};

// "Pobierz wszystkich": downloads every producer of the list; the list window only offers the
// command, the caller (the main window) runs it.
using KntrhRunAll = std::function<void(QWidget* listWindow, const KntrhList& list)>;

// "Lista kontrahentów": the local producer list with its commands.
class TfGET_KNTRH_LIST final : public TfbGET {
    Q_OBJECT
  public:
    TfGET_KNTRH_LIST(KntrhList list, std::int32_t rememberedId, QWidget* parent = nullptr);

    // Reloads mdList from the file and focuses the entry with `id` if there is one.
    void ReadData(std::int32_t id);

    // The focused entry, or null.
    const KntrhRecord* current() const;
    KntrhWybor wybor() const;

    // How the commands open the detail dialog; tests replace it.
    std::function<int(QWidget* parent, KntrhDane& dane)> showDetail;

    KntrhListModel* mdList = nullptr;
    QTableView* cxGrid1 = nullptr;
    QToolBar* barTabela = nullptr;
    QAction* acdbNowy = nullptr;
    QAction* acdbEdycja_Edycja = nullptr;
    QAction* acdbUsun = nullptr;
    // Shown only when the caller gives the batch (setRunAll).
    QAction* acPobierzWszystkich = nullptr;
    void setRunAll(KntrhRunAll runAll);

    void acdbNowyExecute();
    void acdbEdycja_EdycjaExecute();
    void acdbUsunExecute();

    void Do_ZapiszIZamknij() override;

  protected:
    void FormCreate() override;
    void FormShow() override;

  private:
    void updateCommands();

    KntrhList m_list;
    std::int32_t m_rememberedId;
    KntrhRunAll m_runAll;
    WindowUserInterface m_ui;
};

// Shows the list modally starting at `wybor.ID`; on acceptance fills `wybor` with the accepted
// entry. Returns the modal result.
int Show_GET_KNTRH_LIST(QWidget* parent, KntrhWybor& wybor, KntrhRunAll runAll = {});
int Show_GET_KNTRH_LIST(QWidget* parent, KntrhWybor& wybor, const KntrhList& list, KntrhRunAll runAll = {});

}  // namespace kv::dialogs
