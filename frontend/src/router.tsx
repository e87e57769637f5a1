import type { ComponentType } from "react";
import { createHashRouter } from "react-router";
import {
  dayLoader,
  driverLoader,
  importAction,
  importFromPathAction,
  printLoader,
  rootLoader,
  wipeAction,
} from "@/lib/data";
import Layout from "@/pages/layout/Layout";
import ErrorPage from "@/pages/error/ErrorPage";

// Each page's code is its own chunk, fetched beside the page's data: the
// drivers list does not wait for the analysis and the driver's pages do not
// wait for the list's code. The loaders stay here so that the data call
// starts as soon as the router does.
function page(load: () => Promise<{ default: ComponentType }>) {
  return async () => ({ Component: (await load()).default });
}

export const router = createHashRouter([
  {
    id: "layout",
    path: "/",
    loader: rootLoader,
    // The drivers list keeps its search and order in the address's query:
    // typing or sorting there reads nothing again.
    shouldRevalidate: ({ currentUrl, nextUrl, formMethod, defaultShouldRevalidate }) =>
      formMethod === undefined && currentUrl.pathname === nextUrl.pathname && currentUrl.search !== nextUrl.search
        ? false
        : defaultShouldRevalidate,
    element: <Layout />,
    errorElement: <ErrorPage />,
    hydrateFallbackElement: <></>,
    children: [
      { index: true, lazy: page(() => import("@/pages/home/HomePage")) },
      { path: "import", action: importAction },
      { path: "import-from-path", action: importFromPathAction },
      { path: "wipe", action: wipeAction },
      {
        id: "driver",
        path: "driver/:cardNumber",
        children: [
          { index: true, loader: driverLoader, lazy: page(() => import("@/pages/driver/OverviewPage")) },
          { path: "weeks", loader: driverLoader, lazy: page(() => import("@/pages/weeks/WeeksPage")) },
          { path: "day/:date", loader: dayLoader, lazy: page(() => import("@/pages/day/DayPage")) },
        ],
      },
    ],
  },
  {
    id: "print-driver",
    path: "/driver/:cardNumber/print/week/:weekStart",
    loader: printLoader,
    lazy: page(() => import("@/pages/print/PrintWeekPage")),
    errorElement: <ErrorPage />,
    hydrateFallbackElement: <></>,
  },
]);
