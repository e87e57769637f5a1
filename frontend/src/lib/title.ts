import { useEffect } from "react";

export const APP_NAME = "Kestrova";

/** Sets the document title to "T · Kestrova" while the component is shown. */
export function usePageTitle(title?: string): void {
  useEffect(() => {
    const previous = document.title;
    document.title = title ? `${title} · ${APP_NAME}` : APP_NAME;
    return () => {
      document.title = previous;
    };
  }, [title]);
}
