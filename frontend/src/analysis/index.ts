// The compliance analysis: pure functions over the records of the bound API.
export * from "./day";
export * from "./shifts";
export * from "./findings";
export * from "./weeks";
