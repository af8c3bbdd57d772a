/*
 * Rewrites a name so that code page 932 can hold it, and reports what that cost. FoldName copies
 * the part before the first character that needs work, then takes the rest one code point at a
 * time: each is kept, replaced from the sorted table that FindFold searches, or left out. The
 * table is asked before the code page converter, so an entry wins over whatever the converter
 * would say. The table is constant and the only thing the functions share, so they may be called
 * in any order.
 */
#include "cards/NameFold.h"

#include "cp932/Repertoire.h"

#include <algorithm>
#include <iterator>

namespace {

// Latin and Greek letters with diacritics to plain ones (their compatibility decompositions
// without marks, and the letters that have none: ß, ø, æ, ł, þ...), combining marks
// to nothing, a few signs, and the ideographs outside the code page that have a form in it.
// Sorted by code.
constexpr NameFold folds[] = {
    {0x00B7, u"・"},  {0x00C0, u"A"},  {0x00C1, u"A"},   {0x00C2, u"A"},   {0x00C3, u"A"},   {0x00C4, u"A"},
    {0x00C5, u"A"},   {0x00C6, u"AE"}, {0x00C7, u"C"},   {0x00C8, u"E"},   {0x00C9, u"E"},   {0x00CA, u"E"},
    {0x00CB, u"E"},   {0x00CC, u"I"},  {0x00CD, u"I"},   {0x00CE, u"I"},   {0x00CF, u"I"},   {0x00D0, u"D"},
    {0x00D1, u"N"},   {0x00D2, u"O"},  {0x00D3, u"O"},   {0x00D4, u"O"},   {0x00D5, u"O"},   {0x00D6, u"O"},
    {0x00D8, u"O"},   {0x00D9, u"U"},  {0x00DA, u"U"},   {0x00DB, u"U"},   {0x00DC, u"U"},   {0x00DD, u"Y"},
    {0x00DE, u"Th"},  {0x00DF, u"ss"}, {0x00E0, u"a"},   {0x00E1, u"a"},   {0x00E2, u"a"},   {0x00E3, u"a"},
    {0x00E4, u"a"},   {0x00E5, u"a"},  {0x00E6, u"ae"},  {0x00E7, u"c"},   {0x00E8, u"e"},   {0x00E9, u"e"},
    {0x00EA, u"e"},   {0x00EB, u"e"},  {0x00EC, u"i"},   {0x00ED, u"i"},   {0x00EE, u"i"},   {0x00EF, u"i"},
    {0x00F0, u"d"},   {0x00F1, u"n"},  {0x00F2, u"o"},   {0x00F3, u"o"},   {0x00F4, u"o"},   {0x00F5, u"o"},
    {0x00F6, u"o"},   {0x00F8, u"o"},  {0x00F9, u"u"},   {0x00FA, u"u"},   {0x00FB, u"u"},   {0x00FC, u"u"},
    {0x00FD, u"y"},   {0x00FE, u"th"}, {0x00FF, u"y"},   {0x0100, u"A"},   {0x0101, u"a"},   {0x0102, u"A"},
    {0x0103, u"a"},   {0x0104, u"A"},  {0x0105, u"a"},   {0x0106, u"C"},   {0x0107, u"c"},   {0x0108, u"C"},
    {0x0109, u"c"},   {0x010A, u"C"},  {0x010B, u"c"},   {0x010C, u"C"},   {0x010D, u"c"},   {0x010E, u"D"},
    {0x010F, u"d"},   {0x0110, u"D"},  {0x0111, u"d"},   {0x0112, u"E"},   {0x0113, u"e"},   {0x0114, u"E"},
    {0x0115, u"e"},   {0x0116, u"E"},  {0x0117, u"e"},   {0x0118, u"E"},   {0x0119, u"e"},   {0x011A, u"E"},
    {0x011B, u"e"},   {0x011C, u"G"},  {0x011D, u"g"},   {0x011E, u"G"},   {0x011F, u"g"},   {0x0120, u"G"},
    {0x0121, u"g"},   {0x0122, u"G"},  {0x0123, u"g"},   {0x0124, u"H"},   {0x0125, u"h"},   {0x0126, u"H"},
    {0x0127, u"h"},   {0x0128, u"I"},  {0x0129, u"i"},   {0x012A, u"I"},   {0x012B, u"i"},   {0x012C, u"I"},
    {0x012D, u"i"},   {0x012E, u"I"},  {0x012F, u"i"},   {0x0130, u"I"},   {0x0131, u"i"},   {0x0132, u"IJ"},
    {0x0133, u"ij"},  {0x0134, u"J"},  {0x0135, u"j"},   {0x0136, u"K"},   {0x0137, u"k"},   {0x0138, u"k"},
    {0x0139, u"L"},   {0x013A, u"l"},  {0x013B, u"L"},   {0x013C, u"l"},   {0x013D, u"L"},   {0x013E, u"l"},
    {0x013F, u"L"},   {0x0140, u"l"},  {0x0141, u"L"},   {0x0142, u"l"},   {0x0143, u"N"},   {0x0144, u"n"},
    {0x0145, u"N"},   {0x0146, u"n"},  {0x0147, u"N"},   {0x0148, u"n"},   {0x0149, u"'n"},  {0x014A, u"N"},
    {0x014B, u"n"},   {0x014C, u"O"},  {0x014D, u"o"},   {0x014E, u"O"},   {0x014F, u"o"},   {0x0150, u"O"},
    {0x0151, u"o"},   {0x0152, u"OE"}, {0x0153, u"oe"},  {0x0154, u"R"},   {0x0155, u"r"},   {0x0156, u"R"},
    {0x0157, u"r"},   {0x0158, u"R"},  {0x0159, u"r"},   {0x015A, u"S"},   {0x015B, u"s"},   {0x015C, u"S"},
    {0x015D, u"s"},   {0x015E, u"S"},  {0x015F, u"s"},   {0x0160, u"S"},   {0x0161, u"s"},   {0x0162, u"T"},
    {0x0163, u"t"},   {0x0164, u"T"},  {0x0165, u"t"},   {0x0166, u"T"},   {0x0167, u"t"},   {0x0168, u"U"},
    {0x0169, u"u"},   {0x016A, u"U"},  {0x016B, u"u"},   {0x016C, u"U"},   {0x016D, u"u"},   {0x016E, u"U"},
    {0x016F, u"u"},   {0x0170, u"U"},  {0x0171, u"u"},   {0x0172, u"U"},   {0x0173, u"u"},   {0x0174, u"W"},
    {0x0175, u"w"},   {0x0176, u"Y"},  {0x0177, u"y"},   {0x0178, u"Y"},   {0x0179, u"Z"},   {0x017A, u"z"},
    {0x017B, u"Z"},   {0x017C, u"z"},  {0x017D, u"Z"},   {0x017E, u"z"},   {0x017F, u"s"},   {0x018F, u"E"},
    {0x0192, u"f"},   {0x01A0, u"O"},  {0x01A1, u"o"},   {0x01AF, u"U"},   {0x01B0, u"u"},   {0x01C4, u"DZ"},
    {0x01C5, u"Dz"},  {0x01C6, u"dz"}, {0x01C7, u"LJ"},  {0x01C8, u"Lj"},  {0x01C9, u"lj"},  {0x01CA, u"NJ"},
    {0x01CB, u"Nj"},  {0x01CC, u"nj"}, {0x01CD, u"A"},   {0x01CE, u"a"},   {0x01CF, u"I"},   {0x01D0, u"i"},
    {0x01D1, u"O"},   {0x01D2, u"o"},  {0x01D3, u"U"},   {0x01D4, u"u"},   {0x01D5, u"U"},   {0x01D6, u"u"},
    {0x01D7, u"U"},   {0x01D8, u"u"},  {0x01D9, u"U"},   {0x01DA, u"u"},   {0x01DB, u"U"},   {0x01DC, u"u"},
    {0x01DE, u"A"},   {0x01DF, u"a"},  {0x01E0, u"A"},   {0x01E1, u"a"},   {0x01E2, u"AE"},  {0x01E3, u"ae"},
    {0x01E4, u"G"},   {0x01E5, u"g"},  {0x01E6, u"G"},   {0x01E7, u"g"},   {0x01E8, u"K"},   {0x01E9, u"k"},
    {0x01EA, u"O"},   {0x01EB, u"o"},  {0x01EC, u"O"},   {0x01ED, u"o"},   {0x01F0, u"j"},   {0x01F1, u"DZ"},
    {0x01F2, u"Dz"},  {0x01F3, u"dz"}, {0x01F4, u"G"},   {0x01F5, u"g"},   {0x01F8, u"N"},   {0x01F9, u"n"},
    {0x01FA, u"A"},   {0x01FB, u"a"},  {0x01FC, u"AE"},  {0x01FD, u"ae"},  {0x01FE, u"O"},   {0x01FF, u"o"},
    {0x0200, u"A"},   {0x0201, u"a"},  {0x0202, u"A"},   {0x0203, u"a"},   {0x0204, u"E"},   {0x0205, u"e"},
    {0x0206, u"E"},   {0x0207, u"e"},  {0x0208, u"I"},   {0x0209, u"i"},   {0x020A, u"I"},   {0x020B, u"i"},
    {0x020C, u"O"},   {0x020D, u"o"},  {0x020E, u"O"},   {0x020F, u"o"},   {0x0210, u"R"},   {0x0211, u"r"},
    {0x0212, u"R"},   {0x0213, u"r"},  {0x0214, u"U"},   {0x0215, u"u"},   {0x0216, u"U"},   {0x0217, u"u"},
    {0x0218, u"S"},   {0x0219, u"s"},  {0x021A, u"T"},   {0x021B, u"t"},   {0x021E, u"H"},   {0x021F, u"h"},
    {0x0226, u"A"},   {0x0227, u"a"},  {0x0228, u"E"},   {0x0229, u"e"},   {0x022A, u"O"},   {0x022B, u"o"},
    {0x022C, u"O"},   {0x022D, u"o"},  {0x022E, u"O"},   {0x022F, u"o"},   {0x0230, u"O"},   {0x0231, u"o"},
    {0x0232, u"Y"},   {0x0233, u"y"},  {0x0259, u"e"},   {0x0300, u""},    {0x0301, u""},    {0x0302, u""},
    {0x0303, u""},    {0x0304, u""},   {0x0305, u""},    {0x0306, u""},    {0x0307, u""},    {0x0308, u""},
    {0x0309, u""},    {0x030A, u""},   {0x030B, u""},    {0x030C, u""},    {0x030D, u""},    {0x030E, u""},
    {0x030F, u""},    {0x0310, u""},   {0x0311, u""},    {0x0312, u""},    {0x0313, u""},    {0x0314, u""},
    {0x0315, u""},    {0x0316, u""},   {0x0317, u""},    {0x0318, u""},    {0x0319, u""},    {0x031A, u""},
    {0x031B, u""},    {0x031C, u""},   {0x031D, u""},    {0x031E, u""},    {0x031F, u""},    {0x0320, u""},
    {0x0321, u""},    {0x0322, u""},   {0x0323, u""},    {0x0324, u""},    {0x0325, u""},    {0x0326, u""},
    {0x0327, u""},    {0x0328, u""},   {0x0329, u""},    {0x032A, u""},    {0x032B, u""},    {0x032C, u""},
    {0x032D, u""},    {0x032E, u""},   {0x032F, u""},    {0x0330, u""},    {0x0331, u""},    {0x0332, u""},
    {0x0333, u""},    {0x0334, u""},   {0x0335, u""},    {0x0336, u""},    {0x0337, u""},    {0x0338, u""},
    {0x0339, u""},    {0x033A, u""},   {0x033B, u""},    {0x033C, u""},    {0x033D, u""},    {0x033E, u""},
    {0x033F, u""},    {0x0340, u""},   {0x0341, u""},    {0x0342, u""},    {0x0343, u""},    {0x0344, u""},
    {0x0345, u""},    {0x0346, u""},   {0x0347, u""},    {0x0348, u""},    {0x0349, u""},    {0x034A, u""},
    {0x034B, u""},    {0x034C, u""},   {0x034D, u""},    {0x034E, u""},    {0x034F, u""},    {0x0350, u""},
    {0x0351, u""},    {0x0352, u""},   {0x0353, u""},    {0x0354, u""},    {0x0355, u""},    {0x0356, u""},
    {0x0357, u""},    {0x0358, u""},   {0x0359, u""},    {0x035A, u""},    {0x035B, u""},    {0x035C, u""},
    {0x035D, u""},    {0x035E, u""},   {0x035F, u""},    {0x0360, u""},    {0x0361, u""},    {0x0362, u""},
    {0x0363, u""},    {0x0364, u""},   {0x0365, u""},    {0x0366, u""},    {0x0367, u""},    {0x0368, u""},
    {0x0369, u""},    {0x036A, u""},   {0x036B, u""},    {0x036C, u""},    {0x036D, u""},    {0x036E, u""},
    {0x036F, u""},    {0x0386, u"Α"},  {0x0388, u"Ε"},   {0x0389, u"Η"},   {0x038A, u"Ι"},   {0x038C, u"Ο"},
    {0x038E, u"Υ"},   {0x038F, u"Ω"},  {0x0390, u"ι"},   {0x03AA, u"Ι"},   {0x03AB, u"Υ"},   {0x03AC, u"α"},
    {0x03AD, u"ε"},   {0x03AE, u"η"},  {0x03AF, u"ι"},   {0x03B0, u"υ"},   {0x03CA, u"ι"},   {0x03CB, u"υ"},
    {0x03CC, u"ο"},   {0x03CD, u"υ"},  {0x03CE, u"ω"},   {0x03D0, u"β"},   {0x03D1, u"θ"},   {0x03D2, u"Υ"},
    {0x03D3, u"Υ"},   {0x03D4, u"Υ"},  {0x03D5, u"φ"},   {0x03D6, u"π"},   {0x03F0, u"κ"},   {0x03F1, u"ρ"},
    {0x03F4, u"Θ"},   {0x03F5, u"ε"},  {0x03F9, u"Σ"},   {0x0402, u"Д"},   {0x0403, u"Г"},   {0x0404, u"Е"},
    {0x0405, u"З"},   {0x0406, u"И"},  {0x0407, u"И"},   {0x0408, u"Й"},   {0x0409, u"Л"},   {0x040A, u"Н"},
    {0x040B, u"Ч"},   {0x040C, u"К"},  {0x040E, u"У"},   {0x040F, u"ДЖ"},  {0x0452, u"д"},   {0x0453, u"г"},
    {0x0454, u"е"},   {0x0455, u"з"},  {0x0456, u"и"},   {0x0457, u"и"},   {0x0458, u"й"},   {0x0459, u"л"},
    {0x045A, u"н"},   {0x045B, u"ч"},  {0x045C, u"к"},   {0x045E, u"у"},   {0x045F, u"дж"},  {0x0490, u"Г"},
    {0x0491, u"г"},   {0x1E00, u"A"},  {0x1E01, u"a"},   {0x1E02, u"B"},   {0x1E03, u"b"},   {0x1E04, u"B"},
    {0x1E05, u"b"},   {0x1E06, u"B"},  {0x1E07, u"b"},   {0x1E08, u"C"},   {0x1E09, u"c"},   {0x1E0A, u"D"},
    {0x1E0B, u"d"},   {0x1E0C, u"D"},  {0x1E0D, u"d"},   {0x1E0E, u"D"},   {0x1E0F, u"d"},   {0x1E10, u"D"},
    {0x1E11, u"d"},   {0x1E12, u"D"},  {0x1E13, u"d"},   {0x1E14, u"E"},   {0x1E15, u"e"},   {0x1E16, u"E"},
    {0x1E17, u"e"},   {0x1E18, u"E"},  {0x1E19, u"e"},   {0x1E1A, u"E"},   {0x1E1B, u"e"},   {0x1E1C, u"E"},
    {0x1E1D, u"e"},   {0x1E1E, u"F"},  {0x1E1F, u"f"},   {0x1E20, u"G"},   {0x1E21, u"g"},   {0x1E22, u"H"},
    {0x1E23, u"h"},   {0x1E24, u"H"},  {0x1E25, u"h"},   {0x1E26, u"H"},   {0x1E27, u"h"},   {0x1E28, u"H"},
    {0x1E29, u"h"},   {0x1E2A, u"H"},  {0x1E2B, u"h"},   {0x1E2C, u"I"},   {0x1E2D, u"i"},   {0x1E2E, u"I"},
    {0x1E2F, u"i"},   {0x1E30, u"K"},  {0x1E31, u"k"},   {0x1E32, u"K"},   {0x1E33, u"k"},   {0x1E34, u"K"},
    {0x1E35, u"k"},   {0x1E36, u"L"},  {0x1E37, u"l"},   {0x1E38, u"L"},   {0x1E39, u"l"},   {0x1E3A, u"L"},
    {0x1E3B, u"l"},   {0x1E3C, u"L"},  {0x1E3D, u"l"},   {0x1E3E, u"M"},   {0x1E3F, u"m"},   {0x1E40, u"M"},
    {0x1E41, u"m"},   {0x1E42, u"M"},  {0x1E43, u"m"},   {0x1E44, u"N"},   {0x1E45, u"n"},   {0x1E46, u"N"},
    {0x1E47, u"n"},   {0x1E48, u"N"},  {0x1E49, u"n"},   {0x1E4A, u"N"},   {0x1E4B, u"n"},   {0x1E4C, u"O"},
    {0x1E4D, u"o"},   {0x1E4E, u"O"},  {0x1E4F, u"o"},   {0x1E50, u"O"},   {0x1E51, u"o"},   {0x1E52, u"O"},
    {0x1E53, u"o"},   {0x1E54, u"P"},  {0x1E55, u"p"},   {0x1E56, u"P"},   {0x1E57, u"p"},   {0x1E58, u"R"},
    {0x1E59, u"r"},   {0x1E5A, u"R"},  {0x1E5B, u"r"},   {0x1E5C, u"R"},   {0x1E5D, u"r"},   {0x1E5E, u"R"},
    {0x1E5F, u"r"},   {0x1E60, u"S"},  {0x1E61, u"s"},   {0x1E62, u"S"},   {0x1E63, u"s"},   {0x1E64, u"S"},
    {0x1E65, u"s"},   {0x1E66, u"S"},  {0x1E67, u"s"},   {0x1E68, u"S"},   {0x1E69, u"s"},   {0x1E6A, u"T"},
    {0x1E6B, u"t"},   {0x1E6C, u"T"},  {0x1E6D, u"t"},   {0x1E6E, u"T"},   {0x1E6F, u"t"},   {0x1E70, u"T"},
    {0x1E71, u"t"},   {0x1E72, u"U"},  {0x1E73, u"u"},   {0x1E74, u"U"},   {0x1E75, u"u"},   {0x1E76, u"U"},
    {0x1E77, u"u"},   {0x1E78, u"U"},  {0x1E79, u"u"},   {0x1E7A, u"U"},   {0x1E7B, u"u"},   {0x1E7C, u"V"},
    {0x1E7D, u"v"},   {0x1E7E, u"V"},  {0x1E7F, u"v"},   {0x1E80, u"W"},   {0x1E81, u"w"},   {0x1E82, u"W"},
    {0x1E83, u"w"},   {0x1E84, u"W"},  {0x1E85, u"w"},   {0x1E86, u"W"},   {0x1E87, u"w"},   {0x1E88, u"W"},
    {0x1E89, u"w"},   {0x1E8A, u"X"},  {0x1E8B, u"x"},   {0x1E8C, u"X"},   {0x1E8D, u"x"},   {0x1E8E, u"Y"},
    {0x1E8F, u"y"},   {0x1E90, u"Z"},  {0x1E91, u"z"},   {0x1E92, u"Z"},   {0x1E93, u"z"},   {0x1E94, u"Z"},
    {0x1E95, u"z"},   {0x1E96, u"h"},  {0x1E97, u"t"},   {0x1E98, u"w"},   {0x1E99, u"y"},   {0x1E9B, u"s"},
    {0x1E9E, u"SS"},  {0x1EA0, u"A"},  {0x1EA1, u"a"},   {0x1EA2, u"A"},   {0x1EA3, u"a"},   {0x1EA4, u"A"},
    {0x1EA5, u"a"},   {0x1EA6, u"A"},  {0x1EA7, u"a"},   {0x1EA8, u"A"},   {0x1EA9, u"a"},   {0x1EAA, u"A"},
    {0x1EAB, u"a"},   {0x1EAC, u"A"},  {0x1EAD, u"a"},   {0x1EAE, u"A"},   {0x1EAF, u"a"},   {0x1EB0, u"A"},
    {0x1EB1, u"a"},   {0x1EB2, u"A"},  {0x1EB3, u"a"},   {0x1EB4, u"A"},   {0x1EB5, u"a"},   {0x1EB6, u"A"},
    {0x1EB7, u"a"},   {0x1EB8, u"E"},  {0x1EB9, u"e"},   {0x1EBA, u"E"},   {0x1EBB, u"e"},   {0x1EBC, u"E"},
    {0x1EBD, u"e"},   {0x1EBE, u"E"},  {0x1EBF, u"e"},   {0x1EC0, u"E"},   {0x1EC1, u"e"},   {0x1EC2, u"E"},
    {0x1EC3, u"e"},   {0x1EC4, u"E"},  {0x1EC5, u"e"},   {0x1EC6, u"E"},   {0x1EC7, u"e"},   {0x1EC8, u"I"},
    {0x1EC9, u"i"},   {0x1ECA, u"I"},  {0x1ECB, u"i"},   {0x1ECC, u"O"},   {0x1ECD, u"o"},   {0x1ECE, u"O"},
    {0x1ECF, u"o"},   {0x1ED0, u"O"},  {0x1ED1, u"o"},   {0x1ED2, u"O"},   {0x1ED3, u"o"},   {0x1ED4, u"O"},
    {0x1ED5, u"o"},   {0x1ED6, u"O"},  {0x1ED7, u"o"},   {0x1ED8, u"O"},   {0x1ED9, u"o"},   {0x1EDA, u"O"},
    {0x1EDB, u"o"},   {0x1EDC, u"O"},  {0x1EDD, u"o"},   {0x1EDE, u"O"},   {0x1EDF, u"o"},   {0x1EE0, u"O"},
    {0x1EE1, u"o"},   {0x1EE2, u"O"},  {0x1EE3, u"o"},   {0x1EE4, u"U"},   {0x1EE5, u"u"},   {0x1EE6, u"U"},
    {0x1EE7, u"u"},   {0x1EE8, u"U"},  {0x1EE9, u"u"},   {0x1EEA, u"U"},   {0x1EEB, u"u"},   {0x1EEC, u"U"},
    {0x1EED, u"u"},   {0x1EEE, u"U"},  {0x1EEF, u"u"},   {0x1EF0, u"U"},   {0x1EF1, u"u"},   {0x1EF2, u"Y"},
    {0x1EF3, u"y"},   {0x1EF4, u"Y"},  {0x1EF5, u"y"},   {0x1EF6, u"Y"},   {0x1EF7, u"y"},   {0x1EF8, u"Y"},
    {0x1EF9, u"y"},   {0x2011, u"-"},  {0x2013, u"-"},   {0x201E, u"\""},  {0x4FE0, u"侠"},  {0x525D, u"剥"},
    {0x541E, u"呑"},  {0x5653, u"嘘"}, {0x5861, u"填"},  {0x6414, u"掻"},  {0x7626, u"痩"},  {0x7E6B, u"繋"},
    {0x9830, u"頬"},  {0x9DD7, u"鴎"}, {0x20B9F, u"叱"}, {0x20BB7, u"吉"}, {0x2123D, u"土"}, {0x2363A, u"橋"},
    {0x2550E, u"崎"},
};

// Builds the quoted form of one character for both report lists. It takes a whole code point
// rather than a QChar, so a character stored as a surrogate pair, such as 𠮷, is shown complete.
QString Shown(char32_t c) {
    return QStringLiteral("「%1」").arg(QString::fromUcs4(&c, 1));
}

} // namespace

// A binary search, which is why the table must stay sorted by code: an entry out of place could be
// missed, and so could its neighbours. The pointer leads into the constant table, so it stays good
// for the whole run and nobody frees it. A combining mark gives a pointer whose text is empty,
// which is not the same as null; callers test the pointer to learn whether there is a fold.
const NameFold* FindFold(char32_t c) {
    const auto at = std::lower_bound(std::begin(folds), std::end(folds), c,
                                     [](const NameFold& f, char32_t code) { return f.from < code; });
    // The search stops at the first entry not below c, which need not be c itself. For 0x00D7,
    // which has no entry, it stops at 0x00D8, and the comparison turns that into null. Past the
    // last entry there is nothing to compare, so the end is tested first.
    return at != std::end(folds) && at->from == c ? at : nullptr;
}

// A view of the table itself, not a copy, in ascending order of code.
std::span<const NameFold> NameFolds() {
    return folds;
}

// For "José 😀 X" the copy starts as "Jos", é adds "e", the space is kept, the emoji is left out
// with firstDropped at 5, and the space after it is skipped because one already ends the copy. The
// name is then "Jose X", with one item in folded and one in dropped.
FoldedName FoldName(QStringView written) {
    FoldedName result;
    // A name of ASCII and letters the table folds (most Latin names) needs no converter.
    const bool tabled = std::all_of(written.begin(), written.end(), [](QChar c) {
        // The test looks at single UTF-16 units, so half of a surrogate pair can't be looked up
        // here. A name with 𠮷 therefore goes to the converter although the table has that
        // character; the loop below, which joins the pair, still finds its fold.
        return c.unicode() < 0x80 || (!c.isSurrogate() && FindFold(c.unicode()));
    });
    // Both ways give the index of the first character needing work. With every non-ASCII character
    // in the table, and the table holding only characters outside the code page, the first one
    // above ASCII is the answer: 3 for "José". A plain ASCII name runs to the end and gives its
    // own length.
    qsizetype at =
        tabled ? std::find_if(written.begin(), written.end(), [](QChar c) { return c.unicode() >= 0x80; }) -
                     written.begin()
               : FirstCharOutsideCp932(written);
    // Nothing to change is told in two ways: a negative index from the converter's check, the
    // length from the search above. An empty name also leaves here, as 0 equals its size. The name
    // goes back exactly as written; the trimming and the check for letters at the end are only for
    // names that pass through the loop.
    if (at < 0 || at == written.size()) {
        result.name = written.toString();
        return result;
    }
    // All before this index is known to fit, so it is copied in one piece and the loop starts at
    // the first character that does not.
    QString out = written.first(at).toString();
    // A space left beside a left-out character, which would leave two, goes with it.
    bool afterDropped = false;
    // The ideographic space U+3000 counts as well as the ASCII one, as Japanese names are often
    // written with it. The two may be mixed: either one beside the other makes a double space.
    const auto space = [](QChar c) { return c == u' ' || c == QChar(0x3000); };
    while (at < written.size()) {
        // A surrogate pair is taken as one character of two units. A surrogate without its partner
        // is taken alone, so the loop moves on and never reads past the end.
        const qsizetype n =
            written[at].isHighSurrogate() && at + 1 < written.size() && written[at + 1].isLowSurrogate() ? 2
                                                                                                         : 1;
        // The view is kept beside the code point because the converter's check and the copying
        // work on UTF-16, while the table and the reports go by code point.
        const QStringView one = written.sliced(at, n);
        const char32_t c = one.toUcs4().value(0);
        // ASCII is in the code page and the table only holds what is not: the converter is asked
        // only about the rest.
        const NameFold* fold = c < 0x80 ? nullptr : FindFold(c);
        // Kept as it is: ASCII, or a character without a fold that the converter finds no fault
        // with, which a negative index says. The fold is tested first, so the converter is not
        // called for a character the table settles.
        if (c < 0x80 || (!fold && FirstCharOutsideCp932(one) < 0)) {
            // The space is skipped only straight after a left-out character, and only where it
            // would open the name or follow another space. "😀 Ann" becomes "Ann" and "A 😀 B"
            // becomes "A B", but "A😀 B" keeps its one space, without which the two words would
            // join. Double spaces written elsewhere stay.
            if (!(afterDropped && space(one[0]) && (out.isEmpty() || space(out.back())))) {
                out += one;
            }
            // Cleared after a skipped space too, so at most one space goes with each run of
            // left-out characters.
            afterDropped = false;
            at += n;
            continue;
        }
        if (fold) {
            const QString to = QString::fromUtf16(fold->to);
            // A combining mark folds to nothing and is not reported: its letter is already in the
            // copy, so "e" followed by U+0301 simply ends as "e". An item for it would show an
            // empty right side.
            if (!to.isEmpty()) {
                const QString item = Shown(c) + QStringLiteral("→「") + to + QChar(u'」');
                // Each different character is listed once however often it occurs, in order of
                // first appearance. É and é are different characters and get an item each.
                if (!result.folded.contains(item)) {
                    result.folded << item;
                }
            }
            out += to;
            // A fold counts as text that stayed, so a space after it is kept.
            afterDropped = false;
        } else {
            // The code is shown too, since a character left out may be one the reader's font can't
            // draw. It is padded to at least four digits and never cut: a9 becomes 00A9, and 1f600
            // becomes 1F600.
            const QString item =
                Shown(c) + QStringLiteral("（U+%1）")
                               .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
            if (!result.dropped.contains(item)) {
                result.dropped << item;
            }
            // Only the first one is noted, -1 meaning none yet. The index counts UTF-16 units of
            // the written name, not of the copy, whose length may differ by then: in "ß😀" it is 1,
            // while the copy already holds "ss".
            if (result.firstDropped < 0) {
                result.firstDropped = at;
            }
            // Stays set through several left-out characters in a row, so the space after the last
            // of them is still checked.
            afterDropped = true;
        }
        // Reached by folded and left-out characters; a kept one has already moved the index before
        // its continue.
        at += n;
    }
    // The loop checks only spaces that come after a left-out character, so the one before it may
    // be left at the end: "Ann 😀" is "Ann " here and becomes "Ann".
    while (!out.isEmpty() && space(out.back())) {
        out.chop(1);
    }
    // What remains may be mere punctuation, as in "😀!", and that is no name. Only the name is
    // emptied: folded, dropped and firstDropped still tell what was in it, so a caller can explain
    // the empty result.
    if (std::none_of(out.cbegin(), out.cend(), [](QChar c) { return c.isLetterOrNumber(); })) {
        out.clear();
    }
    result.name = std::move(out);
    return result;
}
