#include "app/unitTranslateForms.h"

#include "app/unitSettings.h"
#include "common/unitAnsi.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// Only texts that have a translation are replaced, so a text set already stays as it is.
template <typename TGet, typename TSet> void TranslateProperty(TGet Get, TSet Set)
{
    const QString text = Get();
    if (text.isEmpty())
        return;
    const QString translated = TranslateText(text);
    // Setting an equal text is not neutral: a QAction derives its hint from its text until
    // setToolTip is called, and then the hint stays fixed.
    if (translated != text)
        Set(translated);
}

void TranslateAction(QAction* Action)
{
    // The text first: a hint the action was never given follows the translated text then, and
    // finds no translation of its own.
    TranslateProperty([Action] { return Action->text(); }, [Action](const QString& S) { Action->setText(S); });
    TranslateProperty(
        [Action] { return Action->toolTip(); }, [Action](const QString& S) { Action->setToolTip(S); });
}

void AdjustFont(QWidget* Widget)
{
    const bool cyrillicBooks = Library && Library->HasCyrillicBooks;
    (void)AdjustFontCharset(kDefaultCharset, cyrillicBooks);
    (void)Widget;
}

void TranslateControl(QWidget* Widget)
{
    AdjustFont(Widget);
    if (!CurrentMessages)
        return;
    // Any widget can carry a hint, so this comes before the choice by class; a class not named
    // below gets nothing more.
    TranslateProperty([Widget] { return Widget->toolTip(); }, [Widget](const QString& S) { Widget->setToolTip(S); });
    if (auto* button = qobject_cast<QAbstractButton*>(Widget)) {
        // A button that shows an action takes its texts from the action.
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->defaultAction())
            return;
        TranslateProperty([button] { return button->text(); }, [button](const QString& S) { button->setText(S); });
    } else if (auto* label = qobject_cast<QLabel*>(Widget)) {
        TranslateProperty([label] { return label->text(); }, [label](const QString& S) { label->setText(S); });
    } else if (auto* group = qobject_cast<QGroupBox*>(Widget)) {
        TranslateProperty([group] { return group->title(); }, [group](const QString& S) { group->setTitle(S); });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(Widget)) {
        // Captions and hints of tabs belong to the tab widget and are reached by index, while the
        // pages are child widgets that TranslateForm visits by itself.
        for (int i = 0; i < tabs->count(); ++i) {
            TranslateProperty([tabs, i] { return tabs->tabText(i); }, [tabs, i](const QString& S) { tabs->setTabText(i, S); });
            TranslateProperty([tabs, i] { return tabs->tabToolTip(i); }, [tabs, i](const QString& S) { tabs->setTabToolTip(i, S); });
        }
    }
}

} // namespace

int AdjustFontCharset(int Charset, bool HasCyrillicBooks)
{
    if (Charset != kDefaultCharset && Charset != kCyrillicCharset)
        return Charset;
    // With Cyrillic books both 1 and 204 give 204, without them both give 1; a charset such as 2
    // has already been returned unchanged.
    return HasCyrillicBooks ? kCyrillicCharset : kDefaultCharset;
}

QString TranslateText(const QString& S)
{
    if (!CurrentMessages || S.isEmpty())
        return S;
    return QString::fromStdString(TranslateUtf8(S.toStdString()));
}

QString TranslateText(const char* S) { return TranslateText(QString::fromUtf8(S)); }

void TranslateForm(QWidget* Form)
{
    if (!Form)
        return;
    AdjustFont(Form);
    // findChildren does not return Form itself, so its title is handled before the loop.
    if (CurrentMessages)
        TranslateProperty([Form] { return Form->windowTitle(); }, [Form](const QString& S) { Form->setWindowTitle(S); });
    for (QWidget* widget : Form->findChildren<QWidget*>()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            if (CurrentMessages)
                TranslateProperty([menu] { return menu->title(); }, [menu](const QString& S) { menu->setTitle(S); });
            // A menu's entries are actions, not widgets, so they are left to the action loop at
            // the end.
            continue;
        }
        // findChildren reaches the widgets of windows within the form too.
        if (widget->isWindow() && CurrentMessages)
            TranslateProperty([widget] { return widget->windowTitle(); },
                [widget](const QString& S) { widget->setWindowTitle(S); });
        TranslateControl(widget);
    }
    if (!CurrentMessages)
        return;
    // A changed action updates the menus and tool buttons that show it, which is why
    // TranslateControl can pass over those buttons.
    for (QAction* action : Form->findChildren<QAction*>())
        TranslateAction(action);
}

bool InstallQtTranslations()
{
    // The language names of the catalogue's sections, as Qt's locales.
    static const std::pair<const char*, QLocale::Language> kLanguages[]
        = { { "Russian", QLocale::Russian }, { "Ukrainian", QLocale::Ukrainian } };
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const std::string language = Options ? Options->GetValue("Current Language") : std::string();
    for (const auto& [name, locale] : kLanguages) {
        if (language != name)
            continue;
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return false;
        QCoreApplication::installTranslator(translator.get());
        installed = translator.release();
        return true;
    }
    return false;
}

void TranslateAllForms()
{
    InstallQtTranslations();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->parentWidget() && !qobject_cast<QMenu*>(widget))
            TranslateForm(widget);
    }
}
