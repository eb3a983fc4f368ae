// PdfPrint over libcups. See PdfPrint.h.
#include "pdfreader/PdfPrint.h"

#include <cups/cups.h>

// Lists the CUPS printers by name and sends a PDF file to one as a print job, freeing what libcups
// allocated before returning.
std::vector<std::string> PdfPrint_Printers() {
    std::vector<std::string> names;
    cups_dest_t *dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        // An instance is a second set of saved options for the same printer, so its name would
        // repeat.
        if (!dests[i].name || dests[i].instance) continue;
        // The default goes first: a, b (default), c gives b, a, c.
        if (dests[i].is_default)
            names.insert(names.begin(), dests[i].name);
        else
            names.push_back(dests[i].name);
    }
    cupsFreeDests(count, dests);
    return names;
}

int PdfPrint_PrintFile(const std::string &printer, const std::string &path,
                       const std::string &title, int copies, std::string *error) {
    cups_option_t *options = nullptr;
    int nOptions = 0;
    if (copies > 1)
        nOptions = cupsAddOption("copies", std::to_string(copies).c_str(), nOptions, &options);
    // Each call returns the new count: 3 copies give 2 options, 1 copy gives 1.
    nOptions = cupsAddOption("document-format", "application/pdf", nOptions, &options);
    int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), path.c_str(), title.c_str(),
                             nOptions, options);
    cupsFreeOptions(nOptions, options);
    if (job <= 0 && error) {
        const char *text = cupsLastErrorString();
        *error = text ? text : "printing failed";
    }
    return job > 0 ? job : 0;
}
