// A small PDF for the tests of the PDF reader, written out in full: one
// text line in Helvetica on each of two pages.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A PDF of one text line on each of two pages.
inline std::string twoPagePdf(const std::string &first, const std::string &second) {
    const std::string contents[2] = {"BT /F1 24 Tf 72 720 Td (" + first + ") Tj ET",
                                     "BT /F1 24 Tf 72 720 Td (" + second + ") Tj ET"};
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R"
        " /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R"
        " /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Length " + std::to_string(contents[0].size()) + " >>\nstream\n" + contents[0] +
            "\nendstream",
        "<< /Length " + std::to_string(contents[1].size()) + " >>\nstream\n" + contents[1] +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < objects.size(); ++i) {
        char offset[32];
        snprintf(offset, sizeof offset, "%010zu 00000 n \n", pdf.size());
        xref += offset;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    pdf += xref + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    return pdf;
}
