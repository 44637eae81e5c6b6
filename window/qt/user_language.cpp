/*
 * Ties the program's Language to Qt's locale, translations and layout direction. UiLanguage passes
 * the locale's tags on in Qt's order, and UseQtTranslations tries each language's catalogue once
 * per application object.
 */
#include "window/qt/user_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string>
#include <string_view>
#include <vector>

namespace subnetchat::linux_qt {

Language UiLanguage()
{
    std::vector<std::string> tags;
    for (const QString& tag : QLocale().uiLanguages())
        tags.push_back(tag.toStdString());
    return ChooseLanguage(tags);
}

void UseQtTranslations(Language language)
{
    if (language == Language::English)
        return;
    const std::string_view code = LanguageCode(language);
    const QString name = QStringLiteral("qtbase_") + QString::fromLatin1(code.data(), qsizetype(code.size()));
    auto* app = QCoreApplication::instance();
    // The name, qtbase_de for a code of "de", marks a language as tried. The translator stays a
    // child of the application even when loading fails, so a later call stops here.
    if (!app || app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* translator = new QTranslator(app);
    translator->setObjectName(name);
    // Without them (qt6-translations-l10n) the buttons stay in English.
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

Qt::LayoutDirection DirectionOf(Language language)
{
    return IsRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace subnetchat::linux_qt
