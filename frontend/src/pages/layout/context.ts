import { createContext, useContext } from "react";

export interface LayoutActions {
  /** Opens the system file picker of the window's drop zone. */
  openFilePicker: () => void;
  /** Whether an import request is in progress. */
  importing: boolean;
}

export const LayoutContext = createContext<LayoutActions>({
  openFilePicker: () => {},
  importing: false,
});

export function useLayout(): LayoutActions {
  return useContext(LayoutContext);
}
