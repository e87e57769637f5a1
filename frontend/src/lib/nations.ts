// Nation codes of the tachograph regulation, as the records store them.

const NATIONS: ReadonlyMap<number, readonly [name: string, code: string]> = new Map([
  [0, ["No country", "—"]],
  [1, ["Austria", "A"]],
  [2, ["Albania", "AL"]],
  [3, ["Andorra", "AND"]],
  [4, ["Armenia", "AM"]],
  [5, ["Azerbaijan", "AZ"]],
  [6, ["Belgium", "B"]],
  [7, ["Bulgaria", "BG"]],
  [8, ["Bosnia and Herzegovina", "BIH"]],
  [9, ["Belarus", "BY"]],
  [10, ["Switzerland", "CH"]],
  [11, ["Cyprus", "CY"]],
  [12, ["Czech Republic", "CZ"]],
  [13, ["Germany", "D"]],
  [14, ["Denmark", "DK"]],
  [15, ["Spain", "E"]],
  [16, ["Estonia", "EST"]],
  [17, ["France", "F"]],
  [18, ["Finland", "FIN"]],
  [19, ["Liechtenstein", "FL"]],
  [20, ["Faeroe Islands", "FR"]],
  [21, ["United Kingdom", "GB"]],
  [22, ["Georgia", "GE"]],
  [23, ["Greece", "GR"]],
  [24, ["Hungary", "H"]],
  [25, ["Croatia", "HR"]],
  [26, ["Italy", "I"]],
  [27, ["Ireland", "IRL"]],
  [28, ["Iceland", "IS"]],
  [29, ["Kazakhstan", "KZ"]],
  [30, ["Luxembourg", "L"]],
  [31, ["Lithuania", "LT"]],
  [32, ["Latvia", "LV"]],
  [33, ["Malta", "M"]],
  [34, ["Monaco", "MC"]],
  [35, ["Republic of Moldova", "MD"]],
  [36, ["North Macedonia", "MK"]],
  [37, ["Norway", "N"]],
  [38, ["Netherlands", "NL"]],
  [39, ["Portugal", "P"]],
  [40, ["Poland", "PL"]],
  [41, ["Romania", "RO"]],
  [42, ["San Marino", "RSM"]],
  [43, ["Russian Federation", "RUS"]],
  [44, ["Sweden", "S"]],
  [45, ["Slovakia", "SK"]],
  [46, ["Slovenia", "SLO"]],
  [47, ["Turkmenistan", "TM"]],
  [48, ["Turkey", "TR"]],
  [49, ["Ukraine", "UA"]],
  [50, ["Vatican City", "V"]],
  [51, ["Yugoslavia / Serbia", "YU"]],
  [52, ["Montenegro", "MNE"]],
  [53, ["Serbia", "SRB"]],
  [54, ["Tajikistan", "TJ"]],
  [55, ["Uzbekistan", "UZ"]],
  [56, ["Kyrgyzstan", "KS"]],
  [253, ["European Community", "EC"]],
  [254, ["Rest of Europe", "EUR"]],
  [255, ["Rest of World", "WLD"]],
]);

/** The country's name; "—" for no code, "Country N" for a code outside the table. */
export function nationName(code: number | null | undefined): string {
  if (code === null || code === undefined) return "—";
  return NATIONS.get(code)?.[0] ?? `Country ${code}`;
}

/** The country's short code; "—" for no code, the number itself outside the table. */
export function nationCode(code: number | null | undefined): string {
  if (code === null || code === undefined) return "—";
  return NATIONS.get(code)?.[1] ?? String(code);
}
