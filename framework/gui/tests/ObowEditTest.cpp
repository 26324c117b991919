/*
 * Drives validated edits inside a real dialog and checks that three things agree: the colour set
 * marked on the editor, the save controller's blocking state, and the dialog's buttons. Tests that
 * need a window build a TfObowDlg, set the kind and text of its fields, then call openAndSettle so
 * that the window is exposed, the focus sits elsewhere and the posted notifications are delivered.
 * Text changes reach the controller through posted events, so they must be drained before the
 * result is compared, while a change of kind reaches the controller directly.
 */
#include <QFormLayout>
#include <QTemporaryDir>
#include <QTest>

#include "framework/gui/FwLook.h"
#include "framework/gui/TcxObowTextEdit.h"
#include "framework/gui/TfbGET.h"
#include "framework/gui/tests/TestSupport.h"

using namespace kv;

// QTest::addColumn and QFETCH store column values through Qt's meta-type system. The macro
// specialises a template, so it has to stand at global scope and before the table that uses the
// type.
Q_DECLARE_METATYPE(kv::TObowType)

namespace {

// The shape of the herd-choice and producer dialogs: validated fields in the content area.
class TfObowDlg final : public TfbGET {
    Q_OBJECT
  public:
    // At least one field is needed, because the tab order below is tied to edits.first(), which
    // must not be called on an empty list.
    explicit TfObowDlg(int fields = 1) {
        auto* form = new QFormLayout(contentArea());
        for (int i = 0; i < fields; ++i) {
            auto* e = new TcxObowTextEdit(contentArea());
            e->setObjectName(QStringLiteral("ed%1").arg(i));
            form->addRow(QStringLiteral("Pole %1").arg(i), e);
            edits << e;
        }
        // Something else takes the focus, so the fields show their normal-state colour.
        other = new QLineEdit(contentArea());
        form->addRow(QStringLiteral("Inne"), other);
        // The plain edit is created last and would come after the fields in the tab order; this
        // puts the first field right behind it.
        setTabOrder(other, edits.first());
    }
    // Does not own the fields, which are children of the content area. An entry must not be used
    // once its field has been deleted.
    QList<TcxObowTextEdit*> edits;
    QLineEdit* other;
};

// Lets a table row name a colour set; the colours themselves are looked up by colorsOf when the
// row runs.
enum class Set { Error, Warning, Normal, ReadOnly };

// The read-only set is a single colour, so it is repeated for all four states and the result
// compares like the other sets.
StateColors colorsOf(Set s) {
    const ObowColorSets sets = obowColorSets();
    switch (s) {
        case Set::Error:
            return sets.error;
        case Set::Warning:
            return sets.warning;
        case Set::Normal:
            return sets.normal;
        case Set::ReadOnly:
            return {sets.readOnly, sets.readOnly, sets.readOnly, sets.readOnly};
    }
    return {};
}

// Returns void because QVERIFY leaves the function with a bare return. Draining comes last, so
// that notifications from the setup before the call and from showing the window have both arrived.
void openAndSettle(TfObowDlg& dlg) {
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.other->setFocus();
    kvtest::drainPosted();
}

}  // namespace

// Outside the unnamed namespace for the same scope reason as TObowType; Set is still visible here.
Q_DECLARE_METATYPE(Set)

class TestObowEdit : public QObject {
    Q_OBJECT
  private:
    // Holds the program's folders and the redirected user store for the whole run, and is removed
    // with the test object.
    QTemporaryDir m_dir;

  private Q_SLOTS:
    void initTestCase() { kvtest::setUpProgram(m_dir); }

    void marking_data() {
        QTest::addColumn<TObowType>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ownCheck");  // -1 none, 0 answers false, 1 answers true
        QTest::addColumn<bool>("mojeReadOnly");
        QTest::addColumn<bool>("editorReadOnly");
        QTest::addColumn<Set>("colours");
        QTest::addColumn<bool>("blocks");

        using T = TObowType;
        QTest::newRow("mandatory empty") << T::otObow << "" << -1 << false << false << Set::Error << true;
        QTest::newRow("mandatory filled") << T::otObow << "x" << -1 << false << false << Set::Normal << false;
        QTest::newRow("mandatory blanks count as filled")
            << T::otObow << "  " << -1 << false << false << Set::Normal << false;
        QTest::newRow("none empty") << T::otNone << "" << -1 << false << false << Set::Normal << false;
        QTest::newRow("control-empty warns")
            << T::otControlEmpty << "" << -1 << false << false << Set::Warning << false;
        QTest::newRow("control-can-save warns")
            << T::otControlCanSave << "" << -1 << false << false << Set::Warning << false;
        QTest::newRow("override always filled")
            << T::otControlOverrideOK << "" << -1 << false << false << Set::Normal << false;
        // An own check replaces the empty test, so "abc" fails here although it is not empty. The
        // kind still decides how severe the failure is: otNone becomes a blocking error,
        // otControlCanSave in the next row only a warning.
        QTest::newRow("own check false blocks even for none")
            << T::otNone << "abc" << 0 << false << false << Set::Error << true;
        QTest::newRow("own check false only warns for can-save")
            << T::otControlCanSave << "abc" << 0 << false << false << Set::Warning << false;
        QTest::newRow("own check true replaces the empty test")
            << T::otObow << "" << 1 << false << false << Set::Normal << false;
        QTest::newRow("read-only filled field")
            << T::otObow << "x" << -1 << false << true << Set::ReadOnly << false;
        QTest::newRow("own read-only flag")
            << T::otNone << "" << -1 << true << false << Set::ReadOnly << false;
        // The read-only colour appears only where the field would otherwise be normal. An error or
        // a warning takes precedence over it, and an error blocks even though the user cannot type
        // into the field.
        QTest::newRow("read-only but empty mandatory still an error")
            << T::otObow << "" << -1 << false << true << Set::Error << true;
        QTest::newRow("read-only empty warning field warns")
            << T::otControlEmpty << "" << -1 << true << false << Set::Warning << false;
    }
    void marking() {
        QFETCH(TObowType, kind);
        QFETCH(QString, text);
        QFETCH(int, ownCheck);
        QFETCH(bool, mojeReadOnly);
        QFETCH(bool, editorReadOnly);
        QFETCH(Set, colours);
        QFETCH(bool, blocks);

        TfObowDlg dlg;
        TcxObowTextEdit* ed = dlg.edits.first();
        ed->setText(text);
        ed->setReadOnly(editorReadOnly);
        ed->setMoje_Obowiazk(kind);
        ed->SetMoje_ReadOnly(mojeReadOnly);
        // With -1 no handler is installed and the built-in test decides. Otherwise the handler
        // answers through its reference parameter: 0 gives false, 1 gives true.
        if (ownCheck >= 0) ed->setMoje_PoleJestOK([ownCheck](QObject*, bool& r) { r = ownCheck == 1; });
        openAndSettle(dlg);

        QVERIFY(EditorLook::find(ed));
        QCOMPARE(EditorLook::find(ed)->markColors().value(), colorsOf(colours));
        // The palette shows the normal-state colour only without focus, so this condition has to
        // hold before the next comparison means anything.
        QVERIFY(!ed->hasFocus());
        QCOMPARE(ed->palette().color(QPalette::Base), colorsOf(colours).normal);
        QCOMPARE(dlg.SaveControler1->isBlocking(ed), blocks);
        QCOMPARE(dlg.btnAccept->isEnabled(), !blocks);
        QCOMPARE(dlg.acdbZapiszIZamknij->isEnabled(), !blocks);
        // The caption changes with the block, but both texts mark the letter u, so the keyboard
        // shortcut stays the same.
        QCOMPARE(dlg.btnCancel->text(),
                 blocks ? QStringLiteral("Zakończ (&u)") : QStringLiteral("Rezygn&uj"));
    }

    // The producer dialog's case: four mandatory fields, the name empty.
    void typingFollowsAfterTheEventLoop() {
        TfObowDlg dlg(4);
        for (TcxObowTextEdit* e : dlg.edits) {
            e->setMoje_Obowiazk(TObowType::otObow);
            e->setText(QStringLiteral("wartość"));
        }
        TcxObowTextEdit* name = dlg.edits[0];
        // All four fields were filled first, so the name is the only one left that can block.
        name->clear();
        openAndSettle(dlg);
        QVERIFY(dlg.SaveControler1->isBlocking(name));
        QVERIFY(!dlg.btnAccept->isEnabled());
        QCOMPARE(name->palette().color(QPalette::Base), obowColorSets().error.normal);

        // The change is posted: nothing moves until the event loop runs.
        QTest::keyClick(name, Qt::Key_K);
        // The editor's text changes at once, while the controller and the button still hold the
        // state from before the key.
        QCOMPARE(name->text(), QStringLiteral("k"));
        QVERIFY(dlg.SaveControler1->isBlocking(name));
        QVERIFY(!dlg.btnAccept->isEnabled());
        kvtest::drainPosted();
        QVERIFY(!dlg.SaveControler1->isBlocking(name));
        QCOMPARE(EditorLook::find(name)->markColors().value(), obowColorSets().normal);
        QVERIFY(dlg.btnAccept->isEnabled());
        QCOMPARE(dlg.btnCancel->text(), QStringLiteral("Rezygn&uj"));

        // Emptying another field blocks again; filling it releases.
        dlg.edits[2]->clear();
        kvtest::drainPosted();
        QVERIFY(!dlg.btnAccept->isEnabled());
        // A text set from code is noticed in the same way as a typed one, again only after the
        // posted events have run.
        dlg.edits[2]->setText(QStringLiteral("x"));
        kvtest::drainPosted();
        QVERIFY(dlg.btnAccept->isEnabled());
    }

    // The herd-choice dialog's check box makes a field optional: the block goes at once.
    void kindChangeReleasesAtOnce() {
        TfObowDlg dlg;
        TcxObowTextEdit* ed = dlg.edits.first();
        ed->setMoje_Obowiazk(TObowType::otObow);
        openAndSettle(dlg);
        QVERIFY(dlg.SaveControler1->isBlocking(ed));
        QVERIFY(!dlg.btnAccept->isEnabled());

        // Nothing is drained before the next three checks, so the setter itself must re-evaluate
        // the field. The button is compared only after the drain.
        ed->setMoje_Obowiazk(TObowType::otNone);
        QVERIFY(!dlg.SaveControler1->isBlocking(ed));
        QVERIFY(dlg.SaveControler1->GetFieldsAreOK());
        QCOMPARE(EditorLook::find(ed)->markColors().value(), obowColorSets().normal);
        kvtest::drainPosted();
        QVERIFY(dlg.btnAccept->isEnabled());
    }

    void unboundEditorMarksNothing() {
        TcxObowTextEdit ed;
        ed.setMoje_Obowiazk(TObowType::otObow);
        // Either outcome is accepted: no look attached at all, or a look that carries no mark. The
        // null test must come first, since the second part dereferences the result.
        QVERIFY(!EditorLook::find(&ed) || !EditorLook::find(&ed)->markColors());

        // Bound but explicitly hidden: not evaluated either.
        TfObowDlg dlg;
        // An explicit hide() survives the later show() of the dialog, so this empty mandatory
        // field stays hidden while the controller evaluates the rest.
        dlg.edits.first()->hide();
        dlg.edits.first()->setMoje_Obowiazk(TObowType::otObow);
        openAndSettle(dlg);
        QVERIFY(dlg.SaveControler1->GetFieldsAreOK());
        QVERIFY(dlg.btnAccept->isEnabled());
    }

    void destroyedFieldNoLongerBlocks() {
        TfObowDlg dlg(2);
        dlg.edits[1]->setMoje_Obowiazk(TObowType::otObow);
        openAndSettle(dlg);
        QVERIFY(!dlg.btnAccept->isEnabled());
        // Only this field is mandatory, so its removal must leave nothing that blocks. The list
        // entry dangles from here on and is not touched again.
        delete dlg.edits[1];
        kvtest::drainPosted();
        QVERIFY(dlg.SaveControler1->GetFieldsAreOK());
        QVERIFY(dlg.btnAccept->isEnabled());
    }

    void focusedAndDisabledStatesUseTheirColours() {
        TfObowDlg dlg;
        TcxObowTextEdit* ed = dlg.edits.first();
        ed->setMoje_Obowiazk(TObowType::otObow);
        openAndSettle(dlg);
        dlg.activateWindow();
        // A widget gets the keyboard focus only in the active window, so activation has to be
        // complete before setFocus() can show in hasFocus().
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        ed->setFocus();
        QTRY_VERIFY(ed->hasFocus());
        QCOMPARE(ed->palette().color(QPalette::Base), obowColorSets().error.focused);
        ed->setEnabled(false);
        // The disabled colour is read from the palette's Disabled group, whereas the focused one
        // above came from the current group.
        QCOMPARE(ed->palette().color(QPalette::Disabled, QPalette::Base), obowColorSets().error.disabled);
    }
};

QTEST_MAIN(TestObowEdit)
#include "ObowEditTest.moc"
