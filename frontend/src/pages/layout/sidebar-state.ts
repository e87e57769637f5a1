export const SIDEBAR_COOKIE = "sidebar_state";
const MAX_AGE = 60 * 60 * 24 * 7;

/** The remembered sidebar state: expanded unless the cookie says "false". */
export function readSidebarCookie(cookie: string): boolean {
  for (const part of cookie.split(";")) {
    const [k, v] = part.trim().split("=");
    if (k === SIDEBAR_COOKIE) return v !== "false";
  }
  return true;
}

export function writeSidebarCookie(open: boolean): void {
  document.cookie = `${SIDEBAR_COOKIE}=${open}; path=/; max-age=${MAX_AGE}`;
}
