// The font picker's panel: thin Qt widgets over FontPickerModel, built in
// code. Three columns (family, style, size), each a label, an editable
// field and a list, a sample of "AaBbYyZz" and Cancel and OK. The families
// are the system's, through Qt's font database.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/logic/FontPicker.h"
#include "ui/widgets/DialogController.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class FontPickerView : public DialogController {
public:
    // Receives family, size, bold and italic on OK; not called on Cancel.
    typedef std::function<void(const std::u16string &family, int size, bool bold, bool italic)>
        Handler;

    // The texts follow languageCode ("fr", "de", "es"; null or anything
    // else: English).
    explicit FontPickerView(QWidget *parent = nullptr, const char *languageCode = nullptr);

    // The system's font families (unsorted).
    static std::vector<std::u16string> SystemFamilies();
    // The language code of the current locale ("en", "de", ...).
    static std::string LocaleLanguage();

    // Shows the picker over parent on the given font (Arial for a null or
    // empty family, 14 for a size below 1) and runs it modally; handler gets
    // the choice on OK. The dialog's result.
    static int showModal(QWidget *parent, const unsigned short *family, int size, bool bold,
                         bool italic, const Handler &handler);

    // Puts a font into the controls (refused for a size of 0 or less).
    bool setCurrentFont(const std::u16string &family, int size, bool bold, bool italic);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    FontPickerModel &model() { return m_model; }
    QLineEdit *familyField() const { return m_familyField; }
    QLineEdit *styleField() const { return m_styleField; }
    QLineEdit *sizeField() const { return m_sizeField; }
    QListWidget *familyList() const { return m_familyList; }
    QListWidget *styleList() const { return m_styleList; }
    QListWidget *sizeList() const { return m_sizeList; }
    QLabel *sample() const { return m_sample; }
    QLabel *label(int column) const { return m_labels[column]; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void fitWidth();
    void refresh();
    void updateSample();
    void okClicked();

    FontPickerModel m_model;
    Handler m_handler;
    bool m_refreshing = false;
    QLabel *m_labels[4] = {};  // family, style, size, sample
    QLineEdit *m_familyField = nullptr;
    QLineEdit *m_styleField = nullptr;
    QLineEdit *m_sizeField = nullptr;
    QListWidget *m_familyList = nullptr;
    QListWidget *m_styleList = nullptr;
    QListWidget *m_sizeList = nullptr;
    QLabel *m_sample = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
