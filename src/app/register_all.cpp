/*
 * Fills the command table by calling one registration function per subsystem. Four run in every
 * build; the others are compiled in only when their ZARVO_HAVE_ macro is defined. run() calls this
 * before it builds the dispatcher on the table.
 */
#include "src/app/register_all.h"

namespace zarvo {

void register_all_commands(CommandTable& table) {
  register_core_commands(table);
  register_print_window_commands(table);
  register_sharing_settings_commands(table);
  register_default_pdf_commands(table);
#ifdef ZARVO_HAVE_CONVERSION
  register_conversion_commands(table);
#endif
#ifdef ZARVO_HAVE_MAIL
  register_mail_commands(table);
#endif
#ifdef ZARVO_HAVE_ZIP_SHARE
  register_zip_share_commands(table);
#endif
#ifdef ZARVO_HAVE_UPDATES
  register_update_commands(table);
#endif
#ifdef ZARVO_HAVE_NATIVE
  register_native_commands(table);
#endif
#ifdef ZARVO_HAVE_NATIVE_READER
  register_native_reader_commands(table);
#endif
#ifdef ZARVO_HAVE_NATIVE_PRINT
  register_native_print_commands(table);
#endif
}

}  // namespace zarvo
