// The topic choice dialog (see TopicDialog.h).
#include "ui/widgets/TopicDialog.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "ui/widgets/AddTopicDialog.h"
#include "ui/widgets/Localizable.h"

namespace {

// The dialog's content height; frames below are given from its bottom.
constexpr int kHeight = 150;

QString toQ(const std::u16string &text) {
    return QString::fromUtf16(text.data(), (qsizetype)text.size());
}

// The length is passed explicitly, so the copy doesn't depend on a terminator. The result owns its
// characters and stays valid after the QString is gone.
std::u16string fromQ(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), (size_t)text.size());
}

// Frames as on a bottom-left origin, turned to Qt's top-left one.
void place(QWidget *w, int x, int y, int width, int height) {
    // Flips the vertical axis: the combo box, given y 88 and height 26, gets the top 150 - 88 - 26
    // = 36, and the OK button, given y 20 and height 30, gets 100. This works only while the
    // dialog keeps the fixed height kHeight.
    w->setGeometry(x, kHeight - y - height, width, height);
}

// The new-topic image: a plus sign in the text colour.
QIcon newTopicImage(const QColor &colour) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(12, 4, 12, 20);
    painter.drawLine(4, 12, 20, 12);
    return QIcon(pixmap);
}

}  // namespace

TopicDialogDelegate::TopicDialogDelegate(TopicInfo &topicInfo, const std::u16string &seed,
                                         QWidget *parent)
    : DialogController(parent), m_topicInfo(topicInfo), m_addPrompt(AddTopicDialog::showDialog) {
    setTitleKey("select_topic");
    setFixedSize(330, kHeight);

    m_comboBox = new QComboBox(this);
    m_comboBox->setEditable(false);
    const std::vector<std::u16string> names = TopicModel_LiveNames(topicInfo);
    for (const std::u16string &name : names) m_comboBox->addItem(toQ(name));
    // Blank unless the seed names a topic.
    m_comboBox->setCurrentIndex(m_comboBox->findText(toQ(seed), Qt::MatchExactly));
    place(m_comboBox, 20, 88, 240, 26);

    m_addButton = new QPushButton(this);
    m_addButton->setIcon(newTopicImage(palette().color(QPalette::ButtonText)));
    m_addButton->setIconSize(QSize(24, 24));
    m_addButton->setFlat(true);
    // Without this, Qt would make the button the default one while it has the focus, and Return
    // would open the add prompt instead of confirming.
    m_addButton->setAutoDefault(false);
    Loc_SetToolTipKey(m_addButton, "Add");
    Loc_SetAccessibleNameKey(m_addButton, "add_topic");
    Loc_SetAccessibleNameKey(m_comboBox, "topics_topicLabel");
    place(m_addButton, 270, 85, 32, 32);

    m_ok = new QPushButton(this);
    Loc_SetButtonTitleKey(m_ok, "OK");
    m_ok->setDefault(true);  // Return
    place(m_ok, 220, 20, 90, 30);
    m_cancel = new QPushButton(this);
    Loc_SetButtonTitleKey(m_cancel, "Cancel");
    m_cancel->setAutoDefault(false);
    place(m_cancel, 20, 20, 90, 30);

    connect(m_addButton, &QPushButton::clicked, this, [this] { onAddButtonClicked(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { onOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { onCancel(); });
}

void TopicDialogDelegate::onOk() {
    const QString text = m_comboBox->currentText();
    // With no topic selected the click is ignored and the dialog stays open, so OK can't end it
    // without a name.
    if (text.trimmed().isEmpty()) return;
    m_isOkClicked = true;
    m_isAddButtonClicked = false;
    if (!m_selectedTopic) m_selectedTopic = fromQ(text);
    done(QDialog::Accepted);
}

void TopicDialogDelegate::onCancel() {
    m_isOkClicked = false;
    m_isAddButtonClicked = false;
    m_selectedTopic.reset();
    // Calls done directly, because reject is overridden to come back here and would recurse
    // without end.
    done(QDialog::Rejected);
}

// Escape and the close button end the dialog as Cancel does.
void TopicDialogDelegate::reject() { onCancel(); }

// Runs the add prompt on top of this dialog. A non-empty name ends both steps at once, with no
// further click on OK; otherwise the dialog stays open with its list selection unchanged.
void TopicDialogDelegate::onAddButtonClicked() {
    m_isAddButtonClicked = true;
    m_isOkClicked = true;
    // An unset prompt counts as one that was cancelled.
    std::optional<std::u16string> name = m_addPrompt ? m_addPrompt(m_topicInfo) : std::nullopt;
    if (name && !name->empty()) {
        m_selectedTopic = *name;
        done(QDialog::Accepted);
        return;
    }
    // Both flags were set before the prompt ran, so they are taken back here; otherwise
    // chosenTopic would report a choice nobody made.
    m_isAddButtonClicked = false;
    m_isOkClicked = false;
}

std::optional<std::u16string> TopicDialogDelegate::chosenTopic() const {
    if (!m_isOkClicked) return std::nullopt;
    // A name from the prompt is not added to the combo box, so it has to come from the stored
    // value and not from the current text.
    if (m_isAddButtonClicked) return m_selectedTopic;
    const QString text = m_comboBox->currentText();
    if (text.trimmed().isEmpty()) return std::nullopt;
    return fromQ(text);
}

int TopicDialog_ChooseTopic(const std::u16string &seed, std::u16string *topic) {
    // Declared before the dialog, which is constructed from it, so it is destroyed after the
    // dialog.
    TopicInfo info = TopicModel_MakeInfo(TopicModel_Snapshot());
    TopicDialogDelegate dialog(info, seed);
    DialogController_StartModal(&dialog);
    dialog.hide();
    const std::optional<std::u16string> chosen = dialog.chosenTopic();
    // A cancelled dialog, an empty name and a null output pointer all give 0, and the caller's
    // text is left untouched.
    if (!chosen || chosen->empty() || topic == nullptr) return 0;
    *topic = *chosen;
    return 1;
}
