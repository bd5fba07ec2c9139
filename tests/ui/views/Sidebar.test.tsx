import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Sidebar } from "../../../ui/views/Sidebar";

afterEach(cleanup);

async function openNameField() {
  const onAddColumn = vi.fn();
  const onOpenSettings = vi.fn();
  render(<Sidebar onAddColumn={onAddColumn} onOpenSettings={onOpenSettings} />);
  fireEvent.click(screen.getByRole("button", { name: "Add column" }));
  const field = screen.getByPlaceholderText<HTMLInputElement>("Column name");
  await waitFor(() => expect(document.activeElement).toBe(field));
  return { onAddColumn, onOpenSettings, field };
}

describe("Sidebar", () => {
  it.each([
    { typed: "  Later  ", how: "Enter", added: ["Later"] },
    { typed: "Later", how: "blur", added: ["Later"] },
    { typed: "   ", how: "Enter", added: [] },
  ])("$typed committed by $how adds $added and brings the button back", async (c) => {
    const { onAddColumn, field } = await openNameField();
    fireEvent.input(field, { target: { value: c.typed } });
    if (c.how === "Enter") fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.blur(field);
    expect(onAddColumn.mock.calls.map(([title]) => title)).toEqual(c.added);
    expect(screen.getByRole("button", { name: "Add column" })).toBeTruthy();
  });

  it("Escape closes the field without adding and travels on to the overlay", async () => {
    const { onAddColumn, field } = await openNameField();
    const reachedDocument = vi.fn();
    document.addEventListener("keydown", reachedDocument);
    fireEvent.input(field, { target: { value: "Later" } });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.blur(field);
    document.removeEventListener("keydown", reachedDocument);
    expect(onAddColumn).not.toHaveBeenCalled();
    expect(reachedDocument).toHaveBeenCalledOnce();
    expect(screen.queryByPlaceholderText("Column name")).toBeNull();
  });

  it("opens the field empty again after a cancelled name", async () => {
    const { field } = await openNameField();
    fireEvent.input(field, { target: { value: "Later" } });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Add column" }));
    expect(screen.getByPlaceholderText<HTMLInputElement>("Column name").value).toBe("");
  });

  it("Settings calls the open-settings callback", () => {
    const onOpenSettings = vi.fn();
    render(<Sidebar onAddColumn={() => {}} onOpenSettings={onOpenSettings} />);
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(onOpenSettings).toHaveBeenCalledOnce();
  });
});
