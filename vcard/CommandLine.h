#pragma once

#include <QStringList>

// pelvcard --export BOOK OUT.vcf [--v21] [--force]
// pelvcard --import IN.vcf [--into BOOK] OUT [--force]
// Prints the report and returns the exit status: 0 done, 1 failed, 2 wrong arguments.
int RunCommandLine(const QStringList& arguments);
