import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { RouterProvider } from "react-router/dom";
import "@fontsource-variable/inter";
import "@fontsource-variable/dm-sans";
import "./styles.css";
import { router } from "./router";

// Every module of the page's first script has run: the window's start-up
// trace shows when.
performance.mark("main script run");

document.documentElement.lang = "en";
document.documentElement.classList.add("dark");

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <RouterProvider router={router} />
    </StrictMode>,
  );
}
