/*
 * Gives a page the database connection, which its sheet owns.
 */
#include "admin/app/setup_page.h"

#include "admin/app/setup_base.h"

namespace zr::admin {

CAdoConnection& CSetupPage::Database() const { return sheet_->Database(); }

}  // namespace zr::admin
