/* A library holding initial-exec thread-local storage, as GL drivers and other plug-ins do: glibc
   must place it in the process's static TLS surplus when it is opened. */
__attribute__ ((tls_model ("initial-exec"))) __thread char halvo_static_tls_filler[HALVO_FILLER_BYTES];

char* halvo_static_tls_filler_address (void)
{
    return halvo_static_tls_filler;
}
