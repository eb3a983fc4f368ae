// The About window's texts and the licence window's text: the version
// line, the licence file in the encodings the reader detects, and the
// message shown for a licence that cannot be shown.
#include "ui/widgets/About.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "tests/support/TestChild.h"
#include "ui/widgets/Licence.h"
#include "ui/widgets/Localizable.h"

namespace {

TEST(About, TextNamesVersionAndDate) {
    const struct {
        const char *name, *version;
        QDateTime made;
        const char *text;
    } cases[] = {
        {"Tavix", "1.0", QDateTime(QDate(2025, 3, 7), QTime(12, 0)), "Tavix 1.0\n07-Mar-25"},
        {"Tavix", "2.10", QDateTime(QDate(1999, 12, 31), QTime(23, 59)), "Tavix 2.10\n31-Dec-99"},
        // No date known: the second line stays empty.
        {"Tavix", "1.0", QDateTime(), "Tavix 1.0\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(About_Text(c.name, c.version, c.made).toStdString(), c.text) << c.text;
}

// The window as the program fills it: the notice of this year, the name and
// version of the running program, the title and button from the table.
TEST(About, WindowShowsNoticeNameAndVersion) {
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2"));
    About about;
    const QString notice = about.findChild<QLabel *>("notice")->text();
    EXPECT_TRUE(notice.contains(QString::number(QDate::currentDate().year())))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("%1")));
    const QString text = about.findChild<QLabel *>("text")->text();
    EXPECT_TRUE(text.startsWith(QCoreApplication::applicationName() + QStringLiteral(" 3.2\n")))
        << text.toStdString();
    // The test program's own file gives the date.
    EXPECT_TRUE(About_ExecutableDate().isValid());
    EXPECT_EQ(text.split('\n').value(1).size(), 9) << text.toStdString();
    EXPECT_EQ(about.windowTitle(), Loc_Text("About_title"));
    EXPECT_NE(about.windowTitle(), QStringLiteral("About_title"));
    EXPECT_EQ(about.findChild<QPushButton *>("ok")->text(), Loc_Text("OK"));
    QCoreApplication::setApplicationVersion(QString());
}

TEST(Licence, ReadsTheFileOrShowsTheMissingMessage) {
    TestTempFolder folder;
    const std::string missing = Loc_Text("EULA_Missing").toStdString();
    ASSERT_EQ(missing, "License file is currently missing.");
    // "Licence é" in UTF-8, and in UTF-16 little-endian with its mark.
    const std::string utf8 = "Licence \xc3\xa9\nSecond line\n";
    const std::string utf16 = std::string("\xff\xfeL\0i\0c\0\xe9\0", 10);
    const std::string tooLarge((size_t)kEULAMaxBytes + 1, 'x');
    ASSERT_TRUE(TestWriteFile(folder.file("utf8.txt"), utf8));
    ASSERT_TRUE(TestWriteFile(folder.file("utf16.txt"), utf16));
    ASSERT_TRUE(TestWriteFile(folder.file("large.txt"), tooLarge));
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {folder.file("utf8.txt"), "Licence \xc3\xa9\nSecond line\n"},
        {folder.file("utf16.txt"), "Lic\xc3\xa9"},
        {folder.file("none.txt"), missing},
        {folder.path(), missing},  // a folder
        {folder.file("large.txt"), missing},
        {std::string(), missing},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EULA_ReadText(c.path.c_str()).toStdString(), c.text) << c.path;
    EXPECT_EQ(EULA_ReadText(nullptr).toStdString(), missing);
}

// The window shows the text of the shipped resources, read-only, under its
// title from the table.
TEST(Licence, WindowShowsTheShippedText) {
    EULA eula;
    QPlainTextEdit *text = eula.findChild<QPlainTextEdit *>("text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    char folder[1024] = {};
    const char *resources = getenv("TAVIX_RESOURCES");
    ASSERT_NE(resources, nullptr);
    snprintf(folder, sizeof folder, "%s/EULA.txt", resources);
    EXPECT_EQ(text->toPlainText(), EULA_ReadText(folder));
    EXPECT_FALSE(text->toPlainText().isEmpty());
    EXPECT_EQ(eula.windowTitle(), Loc_Text("End_User_License_Agreement"));
    EXPECT_NE(eula.windowTitle(), QStringLiteral("End_User_License_Agreement"));
}

}  // namespace
