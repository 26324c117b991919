/*
 * Keeps per-user settings as text and builds window placement on them. Each access joins key and
 * name into one path through fullName and asks OpenUserStore for the store. Integers and booleans
 * are written through writeString and parsed again on reading, where text that does not parse
 * gives the caller's default. FormPlacement's save and restore must agree on the value names and
 * the WindowState numbers.
 */
#include "framework/gui/AppRegStorage.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "framework/core/AppPaths.h"

namespace kv {

// Strips all trailing slashes, so "A\B\\" becomes "A/B" and fullName joins it to the name with a
// single slash.
QString AppRegStorage::normalizeKey(QString key) {
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key.endsWith(QLatin1Char('/'))) key.chop(1);
    return key;
}

namespace {
QString fullName(const QString& key, const QString& name) {
    return AppRegStorage::normalizeKey(key) + u'/' + name;
}
}  // namespace

QString AppRegStorage::readString(const QString& key, const QString& name, const QString& def) const {
    return OpenUserStore()->value(fullName(key, name), def).toString();
}

int AppRegStorage::readInteger(const QString& key, const QString& name, int def) const {
    bool ok = false;
    // A missing value reads as empty text, which fails toInt and gives def; a stored 0 is kept,
    // because ok decides and not the number.
    const int v = OpenUserStore()->value(fullName(key, name)).toString().trimmed().toInt(&ok);
    return ok ? v : def;
}

bool AppRegStorage::readBool(const QString& key, const QString& name, bool def) const {
    const QString t = readString(key, name).trimmed().toUpper();
    if (t == u"TRUE" || t == u"YES" || t == u"Y" || t == u"1") return true;
    if (t == u"FALSE" || t == u"NO" || t == u"N" || t == u"0") return false;
    return def;
}

bool AppRegStorage::valueExists(const QString& key, const QString& name) const {
    return OpenUserStore()->contains(fullName(key, name));
}

void AppRegStorage::writeString(const QString& key, const QString& name, const QString& value) {
    OpenUserStore()->setValue(fullName(key, name), value);
}

void AppRegStorage::writeInteger(const QString& key, const QString& name, int value) {
    writeString(key, name, QString::number(value));
}

void AppRegStorage::writeBool(const QString& key, const QString& name, bool value) {
    writeString(key, name, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void AppRegStorage::sync() {
    OpenUserStore()->sync();
}

AppRegStorage& appRegStorage() {
    static AppRegStorage storage;
    return storage;
}

// Values: "WindowState" (0 normal, 1 minimised, 2 maximised), "Left", "Top", "Width",
// "Height" of the normal placement, and "ActiveControl" (object name).
bool FormPlacement::restore() {
    if (!m_active || !m_window || m_key.isEmpty()) return false;
    AppRegStorage& st = appRegStorage();
    // Width stands for the whole placement, as save writes the values together.
    if (!st.valueExists(m_key, QStringLiteral("Width"))) return false;
    const int w = st.readInteger(m_key, QStringLiteral("Width"), m_window->width());
    const int h = st.readInteger(m_key, QStringLiteral("Height"), m_window->height());
    int x = st.readInteger(m_key, QStringLiteral("Left"), m_window->x());
    int y = st.readInteger(m_key, QStringLiteral("Top"), m_window->y());
    if (w <= 0 || h <= 0) return false;
    // A placement from a screen that is gone would put the window out of reach.
    if (const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->virtualGeometry();
        // The virtual geometry spans the joined screens, and any overlap is enough to keep the
        // place. On a single 1920x1080 desktop at 0,0 an 800x600 window stored at 2500,100 misses
        // it and is centred at 560,240.
        if (!avail.intersects(QRect(x, y, w, h))) {
            x = avail.x() + (avail.width() - w) / 2;
            y = avail.y() + (avail.height() - h) / 2;
        }
    }
    m_window->resize(w, h);
    m_window->move(x, y);
    const int state = st.readInteger(m_key, QStringLiteral("WindowState"), 0);
    // Set after resize and move, so that leaving the maximised state returns to the stored
    // placement. A stored 1 is not applied: the window does not come back minimised.
    if (state == 2) m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    const QString active = st.readString(m_key, QStringLiteral("ActiveControl"));
    if (!active.isEmpty()) {
        if (auto* c = m_window->findChild<QWidget*>(active); c && c->focusPolicy() != Qt::NoFocus)
            c->setFocus();
    }
    return true;
}

void FormPlacement::save() {
    if (!m_active || !m_window || m_key.isEmpty()) return;
    AppRegStorage& st = appRegStorage();
    const Qt::WindowStates s = m_window->windowState();
    const int state = s & Qt::WindowMaximized ? 2 : (s & Qt::WindowMinimized ? 1 : 0);
    // A maximised window's geometry fills the screen; normalGeometry is the one to return to.
    const QRect g = state == 0 ? m_window->geometry() : m_window->normalGeometry();
    // For a normal window pos() counts the frame, as move() in restore does; geometry() leaves it
    // out and would shift the window at each restore.
    const QPoint pos = state == 0 ? m_window->pos() : g.topLeft();
    st.writeInteger(m_key, QStringLiteral("WindowState"), state);
    st.writeInteger(m_key, QStringLiteral("Left"), pos.x());
    st.writeInteger(m_key, QStringLiteral("Top"), pos.y());
    st.writeInteger(m_key, QStringLiteral("Width"), g.width());
    st.writeInteger(m_key, QStringLiteral("Height"), g.height());
    QWidget* focus = m_window->focusWidget();
    // A focus widget without an object name stores an empty string, which restore skips.
    st.writeString(m_key, QStringLiteral("ActiveControl"), focus ? focus->objectName() : QString());
}

}  // namespace kv
