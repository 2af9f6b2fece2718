/*
 * Shows the form's storage state and turns clicks into calls on the form. The constructor builds
 * the widgets, fills them through sync and then connects them; later the window calls sync again
 * whenever the form reports a change. The tab keeps no state of its own, so what it shows is read
 * back from the form each time. Actions that need an answer first go through the prompts, and a
 * refusal leaves the form untouched.
 */
#include "settings/StorageTab.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "settings/SettingsForm.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsPrompts.h"

namespace vm {
namespace {

// One usage figure: the value large, what it counts below.
QFrame* badge(QLabel** value, QLabel** caption, const QString& objectName) {
  // The frame owns both labels through its layout; the two out-pointers only let the caller change
  // the texts later and are valid as long as the frame lives.
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);
  frame->setBackgroundRole(QPalette::Base);
  frame->setMinimumWidth(80);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(10, 6, 10, 6);
  layout->setSpacing(2);
  *value = new QLabel;
  (*value)->setObjectName(objectName);
  (*value)->setAlignment(Qt::AlignCenter);
  QFont font = SettingsLayout::monospaceFont(1);
  font.setBold(true);
  (*value)->setFont(font);
  *caption = new QLabel;
  (*caption)->setAlignment(Qt::AlignCenter);
  (*caption)->setForegroundRole(QPalette::PlaceholderText);
  QFont small = (*caption)->font();
  // A font sized in pixels has no point size (-1), so it is left alone.
  if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() - 1);
  (*caption)->setFont(small);
  layout->addWidget(*value);
  layout->addWidget(*caption);
  return frame;
}

// "Captures" with "12 MB" gives "Captures · 12 MB"; an empty detail gives the label alone, with no
// dangling dot.
QString badgeCaption(const QString& label, const QString& detail) {
  return detail.isEmpty() ? label : label + QStringLiteral(" · ") + detail;
}

}  // namespace

StorageTab::StorageTab(SettingsForm& form, SettingsPrompts& prompts, QWidget* parent)
    : QWidget(parent), form_(form), prompts_(prompts) {
  auto* layout = new QVBoxLayout(this);

  QVBoxLayout* storage = nullptr;
  layout->addWidget(SettingsLayout::section(QStringLiteral("Storage"), &storage));
  badges_ = new QWidget;
  auto* badgeRow = new QHBoxLayout(badges_);
  badgeRow->setContentsMargins(0, 0, 0, 0);
  badgeRow->setSpacing(12);
  // Equal stretch factors share the row's spare width evenly among the three badges.
  badgeRow->addWidget(badge(&captures_, &capturesCaption_, QStringLiteral("captures-badge")), 1);
  badgeRow->addWidget(badge(&sessions_, &sessionsCaption_, QStringLiteral("sessions-badge")), 1);
  badgeRow->addWidget(badge(&total_, &totalCaption_, QStringLiteral("total-badge")), 1);
  storage->addWidget(badges_);

  auto* locationRow = new QHBoxLayout;
  auto* locationLabel = new QLabel(QStringLiteral("Location:"));
  location_ = new ElidedLabel;
  location_->setObjectName(QStringLiteral("location"));
  location_->setFont(SettingsLayout::monospaceFont(-1));
  location_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* open = new QPushButton(SettingsLayout::icon(QStringLiteral("folder")), QStringLiteral("Open"));
  change_ = new QPushButton;
  change_->setObjectName(QStringLiteral("change-location"));
  locationRow->addWidget(locationLabel);
  // The path takes all the spare width, which it needs because its label ignores its own text
  // width and would otherwise get almost none.
  locationRow->addWidget(location_, 1);
  locationRow->addWidget(open);
  locationRow->addWidget(change_);
  storage->addLayout(locationRow);

  QVBoxLayout* retention = nullptr;
  layout->addWidget(SettingsLayout::section(QStringLiteral("Data Retention"), &retention));
  auto* keepRow = new QHBoxLayout;
  auto* keepLabel = new QLabel(QStringLiteral("Keep data for:"));
  retention_ = new QSlider(Qt::Horizontal);
  retention_->setRange(1, 90);
  retention_->setPageStep(7);
  retention_->setFixedWidth(180);
  keepLabel->setBuddy(retention_);
  retentionValue_ = new QLabel;
  retentionValue_->setFont(SettingsLayout::monospaceFont());
  retentionValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for the widest expected text, so the value does not change the label's width as the
  // slider moves from "9 days" to "10 days".
  retentionValue_->setMinimumWidth(
      QFontMetrics(retentionValue_->font()).horizontalAdvance(QStringLiteral("9999 days")));
  keepRow->addWidget(keepLabel);
  keepRow->addWidget(retention_);
  keepRow->addWidget(retentionValue_);
  keepRow->addStretch(1);
  retention->addLayout(keepRow);

  auto* cleanRow = new QHBoxLayout;
  auto* clean = new QPushButton(QStringLiteral("Clean Up Now"));
  clean->setObjectName(QStringLiteral("clean-up"));
  cleanupMessage_ = new QLabel;
  cleanupMessage_->setObjectName(QStringLiteral("cleanup-message"));
  cleanupMessage_->setForegroundRole(QPalette::PlaceholderText);
  cleanRow->addWidget(clean);
  cleanRow->addWidget(cleanupMessage_, 1);
  retention->addLayout(cleanRow);
  layout->addStretch(1);

  // Fills the widgets before any signal is connected, so showing the stored values cannot count as
  // a change by the user.
  sync();
  connect(open, &QPushButton::clicked, &form_, &SettingsForm::openDataDirectory);
  // This button and the clean-up go through the tab, since both may have to ask a question; the
  // other two controls call the form directly.
  connect(change_, &QPushButton::clicked, this, &StorageTab::changeOrResetLocation);
  connect(retention_, &QSlider::valueChanged, &form_, &SettingsForm::setRetentionDays);
  connect(clean, &QPushButton::clicked, this, &StorageTab::cleanUpNow);
}

// Safe to repeat at any time: it only reads the form and overwrites the widgets, and has to set
// every widget whose value can change.
void StorageTab::sync() {
  const auto& stats = form_.usageStats();
  // Without figures the whole row is hidden, and the labels keep their old texts unseen.
  badges_->setVisible(stats.has_value());
  if (stats) {
    captures_->setText(QString::number(stats->captureCount));
    capturesCaption_->setText(badgeCaption(QStringLiteral("Captures"), stats->capturesFormatted()));
    sessions_->setText(QString::number(stats->sessionCount));
    sessionsCaption_->setText(badgeCaption(QStringLiteral("Sessions"), stats->sessionsFormatted()));
    total_->setText(stats->totalFormatted());
    totalCaption_->setText(badgeCaption(QStringLiteral("Total"), QString()));
  }
  location_->setFullText(form_.locationText());
  change_->setText(form_.isDefaultPath() ? QStringLiteral("Change…") : QStringLiteral("Reset"));
  {
    // Unblocked, setValue would emit valueChanged and call the form's setter from inside a sync.
    // The slider also clamps to 1 to 90, so a stored 120 would be written back as 90 merely by
    // being shown.
    QSignalBlocker block(retention_);
    retention_->setValue(form_.retentionDays());
  }
  // Read from the form and not from the slider, so it shows the stored number even where the
  // slider had to clamp.
  retentionValue_->setText(SettingsForm::retentionText(form_.retentionDays()));
  // No message clears the label, which removes an earlier one.
  cleanupMessage_->setText(form_.cleanupMessage().value_or(QString()));
}

// One button with two meanings, chosen by the same isDefaultPath test that sync uses for its text:
// a custom folder is reset without a question, the default one leads to the folder chooser.
void StorageTab::changeOrResetLocation() {
  if (!form_.isDefaultPath()) {
    form_.resetDirectory();
    return;
  }
  auto path = prompts_.chooseDirectory(window());
  if (!path) return;
  // A folder that raises no question is taken at once; otherwise the person must agree, and
  // declining keeps the current folder.
  if (auto question = form_.adoptionQuestion(*path)) {
    if (!prompts_.confirm(window(), QStringLiteral("Use a folder that holds data?"), *question,
                          QStringLiteral("Use Folder"))) {
      return;
    }
  }
  form_.chooseDirectory(*path);
}

void StorageTab::cleanUpNow() {
  // Names the folder in the question, so the person can see which data is about to go before
  // agreeing.
  QString question = QStringLiteral("Every capture and session in %1 will be deleted. This cannot be undone.")
                         .arg(form_.dataDirectory());
  if (!prompts_.confirm(window(), QStringLiteral("Delete all captures and sessions?"), question,
                        QStringLiteral("Delete All"))) {
    return;
  }
  form_.cleanUpNow();
}

}  // namespace vm
