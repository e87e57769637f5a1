import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { RouterProvider } from "react-router/dom";
import "@fontsource-variable/inter";
import "@fontsource-variable/dm-sans";
import "./styles.css";
import { router } from "./router";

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
