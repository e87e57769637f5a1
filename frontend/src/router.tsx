import { createHashRouter } from "react-router";
import {
  dayLoader,
  driverLoader,
  importAction,
  importFromPathAction,
  rootLoader,
  wipeAction,
} from "@/lib/data";
import Layout from "@/pages/layout/Layout";
import ErrorPage from "@/pages/error/ErrorPage";
import HomePage from "@/pages/home/HomePage";
import OverviewPage from "@/pages/driver/OverviewPage";
import WeeksPage from "@/pages/weeks/WeeksPage";
import DayPage from "@/pages/day/DayPage";
import PrintWeekPage from "@/pages/print/PrintWeekPage";

export const router = createHashRouter([
  {
    id: "layout",
    path: "/",
    loader: rootLoader,
    element: <Layout />,
    errorElement: <ErrorPage />,
    hydrateFallbackElement: <></>,
    children: [
      { index: true, element: <HomePage /> },
      { path: "import", action: importAction },
      { path: "import-from-path", action: importFromPathAction },
      { path: "wipe", action: wipeAction },
      {
        id: "driver",
        path: "driver/:cardNumber",
        children: [
          { index: true, loader: driverLoader, element: <OverviewPage /> },
          { path: "weeks", loader: driverLoader, element: <WeeksPage /> },
          { path: "day/:date", loader: dayLoader, element: <DayPage /> },
        ],
      },
    ],
  },
  {
    id: "print-driver",
    path: "/driver/:cardNumber/print/week/:weekStart",
    loader: driverLoader,
    element: <PrintWeekPage />,
    errorElement: <ErrorPage />,
    hydrateFallbackElement: <></>,
  },
]);
