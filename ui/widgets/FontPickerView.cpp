// The font picker's panel: see FontPickerView.h.
#include "ui/widgets/FontPickerView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/widgets/InstalledFont.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

QString qtext(const std::u16string &text) {
    return QString::fromUtf16(text.data(), (qsizetype)text.size());
}

std::u16string wide(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), (size_t)text.size());
}

const int kListHeight = 125;
// The panel's usual size.
const int kPanelWidth = 450;
const int kPanelHeight = 350;

}  // namespace

std::vector<std::u16string> FontPickerView::SystemFamilies() {
    std::vector<std::u16string> families;
    for (const QString &family : QFontDatabase::families()) families.push_back(wide(family));
    return families;
}

std::string FontPickerView::LocaleLanguage() {
    return QLocale::system().name().left(2).toStdString();
}

FontPickerView::FontPickerView(QWidget *parent, const char *languageCode)
    : DialogController(parent), m_model(SystemFamilies()) {
    const FontPickerTexts &texts = FontPickerModel::TextsForLanguage(languageCode);
    m_model.SetStyleNames(texts);
    // The panel is named after its first column ("Font" in the panel's
    // language) rather than after the program.
    setWindowTitle(QString::fromUtf8(texts.fontLabel));

    auto *columns = new QGridLayout();
    const char *labels[3] = {texts.fontLabel, texts.styleLabel, texts.sizeLabel};
    QLineEdit **fields[3] = {&m_familyField, &m_styleField, &m_sizeField};
    QListWidget **lists[3] = {&m_familyList, &m_styleList, &m_sizeList};
    for (int column = 0; column < 3; ++column) {
        m_labels[column] = new QLabel(QString::fromUtf8(labels[column]), this);
        *fields[column] = new QLineEdit(this);
        QListWidget *list = new QListWidget(this);
        list->setFixedHeight(kListHeight);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setFocusPolicy(Qt::ClickFocus);
        *lists[column] = list;
        columns->addWidget(m_labels[column], 0, column);
        columns->addWidget(*fields[column], 1, column);
        columns->addWidget(list, 2, column);
        // Each label names its field for screen readers, and the list under
        // it too.
        m_labels[column]->setBuddy(*fields[column]);
        list->setAccessibleName(m_labels[column]->text());
    }
    // Family names are long, style names and sizes short: the family column
    // takes half of the width.
    columns->setColumnStretch(0, 2);
    columns->setColumnStretch(1, 1);
    columns->setColumnStretch(2, 1);
    for (const std::u16string &family : m_model.Families()) m_familyList->addItem(qtext(family));
    for (int row = 0; row < kFontStyleRows; ++row)
        m_styleList->addItem(QString::fromUtf8(texts.styles[row]));
    for (int row = 0; row < kFontSizeRows; ++row)
        m_sizeList->addItem(QString::number(FontPickerModel::SizeAtRow(row)));

    m_labels[3] = new QLabel(QString::fromUtf8(texts.sampleLabel), this);
    auto *box = new QGroupBox(this);
    m_sample = new QLabel(QString::fromUtf8(FontPickerModel::SampleText()), box);
    m_sample->setAlignment(Qt::AlignCenter);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(m_sample);

    m_cancel = new QPushButton(QString::fromUtf8(texts.cancel), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel->setFixedWidth(80);
    m_ok->setFixedWidth(80);
    m_ok->setDefault(true);  // Return; Escape rejects the dialog
    auto *buttons = new QVBoxLayout();
    buttons->setSpacing(3);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *bottom = new QHBoxLayout();
    bottom->addWidget(box, 1);
    bottom->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(m_labels[3]);
    // Height the columns do not need goes to the sample box, so that no
    // empty band opens between the labels and their lists.
    layout->addLayout(bottom, 1);
    fitWidth();

    connect(m_familyList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_refreshing || row < 0) return;
        m_model.ChooseFamily(row);
        refresh();
    });
    connect(m_styleList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_refreshing || row < 0) return;
        m_model.ChooseStyle(row);
        refresh();
    });
    connect(m_sizeList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_refreshing || row < 0) return;
        m_model.ChooseSize(row);
        refresh();
    });
    connect(m_familyField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.TypeFamily(wide(text)); });
    connect(m_sizeField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.TypeSize(wide(text)); });
    connect(m_ok, &QPushButton::clicked, this, [this]() { okClicked(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

void FontPickerView::fitWidth() {
    // 450 x 350 and not resizable; wider only when the longest family name
    // would otherwise be cut in its list (the family column holds half of
    // the width left after the margins and the two gaps between columns).
    const QMargins margins = layout()->contentsMargins();
    const int spacing = qMax(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    const int scroller = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int frame = 2 * m_familyList->frameWidth();
    const int family = m_familyList->sizeHintForColumn(0) + scroller + frame;
    const int needed = 2 * family + margins.left() + margins.right() + 2 * spacing;
    int width = qMax(kPanelWidth, needed);
    if (QScreen *shown = screen()) width = qMin(width, shown->availableGeometry().width());
    setFixedSize(width, kPanelHeight);
}

bool FontPickerView::setCurrentFont(const std::u16string &family, int size, bool bold,
                                    bool italic) {
    bool ok = m_model.SetCurrentFont(family, size, bold, italic);
    refresh();
    return ok;
}

void FontPickerView::refresh() {
    m_refreshing = true;
    m_familyField->setText(qtext(m_model.FamilyField()));
    m_styleField->setText(qtext(m_model.StyleField()));
    m_sizeField->setText(qtext(m_model.SizeField()));
    m_familyList->setCurrentRow(m_model.FamilyRow());
    m_styleList->setCurrentRow(m_model.StyleRow());
    m_sizeList->setCurrentRow(m_model.SizeRow());
    if (m_model.FamilyRow() >= 0) m_familyList->scrollToItem(m_familyList->currentItem());
    m_refreshing = false;
    updateSample();
}

void FontPickerView::updateSample() {
    bool valid = false;
    FontPickerModel probe = m_model;  // reading applies the size rule; the fields stay as typed
    FontChoice font = probe.GetCurrentFont(&valid);
    // A family the system cannot supply leaves the sample as it was.
    if (!valid) return;
    QFont sampleFont(qtext(font.family));
    sampleFont.setPointSize(font.size);
    sampleFont.setBold(font.bold);
    sampleFont.setItalic(font.italic);
    m_sample->setFont(sampleFont);
}

void FontPickerView::okClicked() {
    FontChoice font = m_model.Accept();
    refresh();
    if (m_handler) m_handler(font.family, font.size, font.bold, font.italic);
    accept();
}

int FontPickerView::showModal(QWidget *parent, const unsigned short *family, int size, bool bold,
                              bool italic, const Handler &handler) {
    FontPickerView view(parent, LocaleLanguage().c_str());
    FontChoice opening = FontPickerModel::OpeningFont(family, size, bold, italic);
    // The picker opens on the family the list is drawn with: the installed
    // one in place of a family this machine lacks.
    opening.family = wide(InstalledFont_Family(qtext(opening.family)));
    view.setCurrentFont(opening.family, opening.size, opening.bold, opening.italic);
    view.setHandler(handler);
    // Centred over the parent, then kept wholly inside its screen's free
    // area like every other window.
    QWidget *anchor = parent != nullptr ? parent->window() : nullptr;
    QScreen *screen = anchor != nullptr ? anchor->screen() : QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    QPoint centre = anchor != nullptr ? anchor->frameGeometry().center() : area.center();
    WP_PlaceWindow(&view, QPoint(centre.x() - view.width() / 2, centre.y() - view.height() / 2));
    return DialogController_StartModal(&view);
}
