/*
 * Builds the support page of the settings window from top to bottom: an invitation to write, two
 * mail buttons, the address as selectable text and, where known, the version. The buttons only
 * pass a subject to the settings form, which opens the mail, while address and version come from
 * SupportContact. Everything is set up once in the constructor and nothing is refreshed later.
 */
#include "settings/SupportTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/SettingsForm.h"
#include "settings/SettingsLayout.h"
#include "settings/SupportContact.h"

namespace vm {

SupportTab::SupportTab(SettingsForm& form, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  QVBoxLayout* section = nullptr;
  layout->addWidget(SettingsLayout::section(QStringLiteral("Help && Support"), &section));

  section->addWidget(SettingsLayout::caption(
      QStringLiteral("Questions, bug reports and feature requests are all welcome: write to us, we "
                     "read every message."),
      0));
  auto* buttons = new QHBoxLayout;
  auto* mail = new QPushButton(SettingsLayout::icon(QStringLiteral("envelope")), QStringLiteral("Email support"));
  auto* feature = new QPushButton(SettingsLayout::icon(QStringLiteral("lightbulb")), QStringLiteral("Request a feature"));
  // The lambdas hold the form by reference, so it must live as long as the buttons can be clicked.
  connect(mail, &QPushButton::clicked, this, [&form] { form.openSupportMail(QStringLiteral("Glimmerpad support")); });
  connect(feature, &QPushButton::clicked, this,
          [&form] { form.openSupportMail(QStringLiteral("Glimmerpad feature request")); });
  buttons->addWidget(mail);
  buttons->addWidget(feature);
  buttons->addStretch(1);
  section->addLayout(buttons);

  auto* addressRow = new QHBoxLayout;
  auto* orWrite = new QLabel(QStringLiteral("Or write to"));
  orWrite->setForegroundRole(QPalette::PlaceholderText);
  auto* address = new QLabel(SupportContact::email());
  address->setObjectName(QStringLiteral("support-address"));
  // Plain text keeps Qt from reading the address as rich text.
  address->setTextFormat(Qt::PlainText);
  address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  addressRow->addWidget(orWrite);
  addressRow->addWidget(address);
  addressRow->addStretch(1);
  section->addLayout(addressRow);

  // Without a version, both the gap and the label are left out.
  if (auto version = SupportContact::appVersion()) {
    section->addSpacing(8);
    auto* versionLabel = SettingsLayout::caption(QStringLiteral("Glimmerpad ") + *version);
    versionLabel->setObjectName(QStringLiteral("version"));
    section->addWidget(versionLabel);
  }
  layout->addStretch(1);
}

}  // namespace vm
