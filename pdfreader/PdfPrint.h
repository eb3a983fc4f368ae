// PdfPrint: printing a PDF file through CUPS.
//
// CUPS takes the PDF as it is and runs it through the printer's filters.
// Where no printer is set up (or no CUPS server answers), the reader says
// so instead of pretending to print.
#pragma once

#include <string>
#include <vector>

// The names of the printers CUPS knows, the default one first; empty when
// there is none or no server answers.
std::vector<std::string> PdfPrint_Printers();

// Sends the PDF at `path` to `printer` as a job titled `title`. Returns the
// job id (> 0), or 0 with *error (when non-null) set.
int PdfPrint_PrintFile(const std::string &printer, const std::string &path,
                       const std::string &title, int copies, std::string *error);
