import { driverDisplayName, type NamedDriver } from "@/lib/format";

export interface Crumb {
  label: string;
  to?: string;
}

/** The trail of the current path: drivers, the driver, then weeks and the day. */
export function breadcrumbs(
  pathname: string,
  params: { cardNumber?: string; date?: string },
  drivers: readonly NamedDriver[],
): Crumb[] {
  const crumbs: Crumb[] = [{ label: "Drivers", to: "/" }];
  const card = params.cardNumber;
  if (card) {
    const driver = drivers.find((d) => d.cardNumber === card);
    const base = `/driver/${encodeURIComponent(card)}`;
    crumbs.push({ label: driver ? driverDisplayName(driver) : card, to: base });
    if (pathname.endsWith("/weeks")) {
      crumbs.push({ label: "Weeks" });
    } else if (pathname.includes("/day/") && params.date) {
      crumbs.push({ label: "Weeks", to: `${base}/weeks` });
      crumbs.push({ label: params.date });
    }
  }
  return crumbs;
}
