#pragma once
// The boot loader menus of a boot-time update: "grub.cfg" for GRUB, "menu.lst" for GRLDR, written
// from the templates in the state record, and the update a written "menu.lst" says is pending.
#include "win/types.h"

#include <string>

/// Loads the GRUB and GRLDR menu templates (TEXT resources "GRUB.CFG" and "MENU.LST" of `module`,
/// null: the program) into m_strGrubTemplate and m_strMenuLstTemplate of g_UpdaterInfo, each
/// exactly its resource's bytes. A missing one reads as empty, so no such menu is written. Called
/// once at start, before any boot-time operation.
void LoadBootMenuTemplates(win::HMODULE module = nullptr);

/// Writes `folder`\`fileName` from the "menu.lst" template when the name is exactly "menu.lst",
/// else from the GRUB template: the selected drive's serial number after "qelvari.drive=",
/// `command` after "qelvari.command=" and `title` for "<TITLE/>", flushed to disk. Writes nothing
/// (and traces why) when the template is empty, or when the serial, command or title would change
/// the kernel line or the menu's structure. Runs on the thread of a boot-time operation.
void WriteBootMenu(const std::string& fileName, const std::string& title, const std::string& folder,
                   const std::string& command);

/// The serial number text of the drive the "menu.lst" on the Windows drive root
/// (m_strSystemRoot) was written for, empty when there is none; sets m_strPendingBootCommand to
/// the command it names when it names one (otherwise leaves it as it was).
std::string ReadPendingBootMenu();
