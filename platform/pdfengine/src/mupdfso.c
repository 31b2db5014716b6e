/* The MuPDF archives make up this shared library whole; it has no code of its own. */
