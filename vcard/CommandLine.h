#pragma once

#include <QStringList>

// pelvcard --export BOOK OUT.vcf [--v21] [--force]
// pelvcard --import IN.vcf [--into BOOK] OUT [--force]
// Prints the report and returns the exit status: 0 done, 1 failed or nothing to write, 2 wrong
// arguments, 3 written with some cards that have a number left out.
int RunCommandLine(const QStringList& arguments);
