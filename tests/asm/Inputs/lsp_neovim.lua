-- Neovim's own client attached to `qz05 --lsp` (tests/asm/lsp_neovim.test):
-- it waits for the diagnostics of the main source, jumps to a definition
-- in the include and reads a hover there, and writes what it saw on
-- standard output, one line each. QZ05 and FOLDER come from the
-- environment; every wait is bounded.
local qz05, folder = os.getenv('QZ05'), os.getenv('FOLDER')
local function say(s) io.stdout:write(s .. '\n') end

vim.cmd('edit ' .. folder .. '/main.a05')
local id = vim.lsp.start_client({ name = 'qz05', cmd = { qz05, '--lsp' }, root_dir = folder })
vim.lsp.buf_attach_client(0, id)

if not vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 20) then say('no diagnostics') end
for _, d in ipairs(vim.diagnostic.get(0)) do
  say(string.format('diagnostic %d:%d-%d code %s: %s', d.lnum, d.col, d.end_col, tostring(d.code), d.message))
end

-- The use of delay in line 5; the definition opens the include.
vim.api.nvim_win_set_cursor(0, { 5, 17 })
vim.lsp.buf.definition()
vim.wait(20000, function() return vim.api.nvim_buf_get_name(0):match('defs%.inc$') ~= nil end, 20)
local cursor = vim.api.nvim_win_get_cursor(0)
say(string.format('definition %s:%d:%d', vim.fn.fnamemodify(vim.api.nvim_buf_get_name(0), ':t'), cursor[1], cursor[2]))

-- The hover on the label the cursor now stands on, in the include's
-- buffer, which the jump opened (attached like the first).
vim.lsp.buf_attach_client(0, id)
local replies = vim.lsp.buf_request_sync(0, 'textDocument/hover', vim.lsp.util.make_position_params(), 20000)
for _, reply in pairs(replies or {}) do
  if reply.result then say('hover ' .. (reply.result.contents.value:gsub('\n', ' | '))) end
end

vim.lsp.stop_client(id)
vim.wait(5000, function() return vim.lsp.get_client_by_id(id) == nil end, 20)
vim.cmd('qall!')
