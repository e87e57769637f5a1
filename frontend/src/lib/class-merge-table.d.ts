declare module "virtual:class-merge-table" {
  const table: import("./class-merge").ClassMergeTable;
  export default table;
}
