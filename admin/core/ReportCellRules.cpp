/*
 * Gives the report cell list its value column and a first column headed for users or sites.
 */
#include "admin/core/ReportCellRules.h"

CReportCellRules::CReportCellRules(bool perUser)
    : m_columns{{perUser ? "User" : "Site", 176, 0}, {"Count", 75, 0}} {}
