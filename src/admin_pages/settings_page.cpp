/*
 * Builds the settings page and carries out its three actions: replacing the banner, replacing the
 * logo and backing up the database. Both image actions run through `replace_image`, which differs
 * only by the `ImageSlot` it is given: it checks that the chosen file decodes, copies it into the
 * assets folder and then stores its path. Images and backups alike are written to a `StagedFile`
 * and take their final place only at `commit`, which must therefore come last, after every read
 * and write has succeeded.
 */
#include "admin_pages/settings_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <stdexcept>

#include "database/backup.h"
#include "database/branding.h"
#include "database/staged_file.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/failure.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/image_file.h"
#include "main/toolkit/theme.h"

namespace {

// What sets one replaceable image apart from another; a further image needs only another constant
// and a button.
struct ImageSlot {
  // Fixed, whatever the chosen file is called: photo.jpg becomes assets/banner.png with its JPEG
  // bytes unchanged, so the extension does not tell the format.
  const char* file_name;
  void (*store_path)(const std::string& path);
  const char* success;
  // A prefix ending in ": ", to which the reason is appended.
  const char* failure;
};

const ImageSlot kBanner{"banner.png", set_banner_path,
                        "Banner Updated! Restart app to see changes.", "Could not update banner: "};
const ImageSlot kLogo{"business_logo.png", set_logo_path,
                      "Logo Updated! Future PDF reports will use this logo.",
                      "Could not update logo: "};

// The same file by identity (device and inode), not by name: a second path to it, through a
// hard link or a bind mount, is still the same file.
bool same_file(const QString& a, const QString& b) {
  // With an error code the call does not throw. A destination that does not exist yet gives false,
  // so the first copy goes ahead.
  std::error_code ec;
  return std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                     QFile::encodeName(b).toStdString(), ec) &&
         !ec;
}

// Copies `source` byte for byte over `destination`, whole or not at all: the previous file
// stays intact when anything fails.
void copy_file(const QString& source, const QString& destination) {
  // Refused before anything is staged; `replace_image` shows this text after the slot's failure
  // prefix.
  if (same_file(source, destination))
    throw std::runtime_error("the chosen file is the destination itself");
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + source.toStdString() + ": " +
                             in.errorString().toStdString());
  // Created only once the source is open, so an unreadable source stages nothing.
  StagedFile staged(destination, StagedFile::Access::Export);
  QByteArray buffer;
  // Pieces of at most 1 MiB keep memory use level: a file of 2.5 MiB goes through as 1, 1 and 0.5
  // MiB, and an empty read then ends the loop.
  while (!(buffer = in.read(1 << 20)).isEmpty())
    staged.write(buffer.constData(), static_cast<std::size_t>(buffer.size()));
  // An empty read means either the end or an error. Without this check before `commit`, a copy cut
  // short would replace the good file.
  if (in.error() != QFileDevice::NoError)
    throw std::runtime_error("cannot read " + source.toStdString() + ": " +
                             in.errorString().toStdString());
  staged.commit();
}

void replace_image(const ImageSlot& slot) {
  const QString chosen = dialogs().open_file({}, {"Image files (*.png *.jpg *.jpeg)"});
  if (chosen.isEmpty()) return;
  // A file the dashboard or the PDF could not show never replaces a working image.
  if (failure_of([&] { decode_image_file(chosen); })) {
    dialogs().error("Error", slot.failure + QFileInfo(chosen).fileName() +
                                 " is not a PNG or JPEG image that can be read");
    return;
  }
  // The folder is relative to the working directory. This throw lies outside `failure_of`, so it
  // goes to the caller and, after a click, to the guard, not to the error box below.
  if (!QFileInfo::exists("assets") && !QDir().mkdir("assets"))
    throw std::runtime_error("cannot create the folder assets in " +
                             QDir::currentPath().toStdString());
  const QString destination = QStringLiteral("assets") + QDir::separator() + slot.file_name;
  // The copy comes first, so a failed one leaves the stored path as it was.
  const auto failure = failure_of([&] {
    copy_file(chosen, destination);
    slot.store_path(destination.toStdString());
  });
  if (failure)
    dialogs().error("Error", slot.failure + *failure);
  else
    dialogs().info("Success", slot.success);
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QFrame(parent) {
  setObjectName("SettingsPage");
  setStyleSheet("#SettingsPage { background: transparent; }");
  setAccessibleName("System Settings");
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addSpacing(20);
  page->addWidget(theme::label(this, "System Settings", theme::arial(24, true)), 0,
                  Qt::AlignHCenter);
  page->addSpacing(20);

  auto* frame = new QFrame(this);
  frame->setObjectName("branding_frame");
  frame->setStyleSheet(
      QStringLiteral("#branding_frame { background-color: %1; border: 1px solid %2; }")
          .arg(theme::kFormFrame, theme::kFrameBorder));
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  // The layout's own spacing is 0, so two neighbours stand 10 + 10 = 20 apart.
  auto add = [inner](QWidget* w) {
    inner->addSpacing(10);
    inner->addWidget(w, 0, Qt::AlignHCenter);
    inner->addSpacing(10);
  };
  add(theme::label(frame, "Business Branding", theme::arial(16, true)));
  auto* banner_btn =
      theme::button(frame, "Update Dashboard Banner", 0, theme::kAccent, theme::kAccentHover);
  banner_btn->setObjectName("banner_btn");
  auto* logo_btn =
      theme::button(frame, "Update Report Logo", 0, theme::kAddColour, theme::kAccentHover);
  logo_btn->setObjectName("logo_btn");
  auto* backup_btn =
      theme::button(frame, "Backup Database", 0, theme::kBackupColour, theme::kBackupHover);
  backup_btn->setObjectName("backup_btn");
  for (QPushButton* b : {banner_btn, logo_btn, backup_btn}) {
    b->setMinimumWidth(180);
    add(b);
  }
  theme::add_padded(page, frame, 40, 10);
  page->addStretch(1);

  connect(banner_btn, &QPushButton::clicked, this,
          guarded("change_banner", [this] { change_banner(); }));
  connect(logo_btn, &QPushButton::clicked, this, guarded("change_logo", [this] { change_logo(); }));
  connect(backup_btn, &QPushButton::clicked, this,
          guarded("backup_database", [this] { backup_database(); }));
}

void SettingsPage::change_banner() { replace_image(kBanner); }

void SettingsPage::change_logo() { replace_image(kLogo); }

void SettingsPage::backup_database() {
  // Asked before the save dialog, so nobody picks a place for a backup that cannot be made.
  if (!shop_exists()) {
    dialogs().error("Error", "Database file not found!");
    return;
  }
  const QString path = dialogs().save_file(".db", {"SQLite Database (*.db)", "All Files (*.*)"},
                                           "Save Database Backup As");
  if (path.isEmpty()) return;
  const auto failure = failure_of([&] {
    // Lives inside the lambda, so a failure destroys it uncommitted before the error box opens.
    StagedFile staged(path, StagedFile::Access::Private);
    // The backup's bytes arrive through the first callback. The second gives the staged file's
    // hidden name at the moment it is called, not when the callbacks are passed.
    back_up_shop(QFile::encodeName(path).toStdString(),
                 {[&staged](const char* bytes, std::size_t size) { staged.write(bytes, size); },
                  [&staged] { return staged.hidden_name(); }});
    staged.commit();
  });
  if (failure)
    dialogs().error("Error", "Failed to backup database:\n" + *failure);
  else
    dialogs().info("Success", "Database backed up successfully to:\n" + path);
}
